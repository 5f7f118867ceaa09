<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ULOToolTip</name>
    <message>
        <source>ULOToolTipZoomTitle</source>
        <translation>数字变焦</translation>
    </message>
    <message>
        <source>ULOToolTipZoomContent</source>
        <translation>按住 Ctrl 键并滚动鼠标滚轮可放大画面。</translation>
    </message>
</context>
<context>
    <name>PhotoSnapshot</name>
    <message>
        <source>PhotoSnapshotClose</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>PhotoSnapshotOpenFolder</source>
        <translation>打开文件夹</translation>
    </message>
</context>
</TS>
