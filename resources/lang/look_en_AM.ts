<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ULOToolTip</name>
    <message>
        <source>ULOToolTipZoomTitle</source>
        <translation>Digital zoom</translation>
    </message>
    <message>
        <source>ULOToolTipZoomContent</source>
        <translation>Hold Ctrl and turn the mouse wheel to zoom in.</translation>
    </message>
</context>
<context>
    <name>PhotoSnapshot</name>
    <message>
        <source>PhotoSnapshotClose</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>PhotoSnapshotOpenFolder</source>
        <translation>Open folder</translation>
    </message>
</context>
</TS>
