<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>TimeDateLineWidget</name>
    <message>
        <source>Live</source>
        <translation>实时</translation>
    </message>
</context>
<context>
    <name>TimeLineToolsWidget</name>
    <message>
        <source>Earlier days</source>
        <translation>更早的日期</translation>
    </message>
    <message>
        <source>Later days</source>
        <translation>更晚的日期</translation>
    </message>
    <message>
        <source>5 minutes back</source>
        <translation>后退 5 分钟</translation>
    </message>
    <message>
        <source>5 minutes forward</source>
        <translation>前进 5 分钟</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>放大时间轴</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>缩小时间轴</translation>
    </message>
    <message>
        <source>Save a stretch of the recordings</source>
        <translation>保存一段录像</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Drag the handles to choose the start and the end</source>
        <translation>拖动两端的把手选择开始和结束</translation>
    </message>
</context>
<context>
    <name>RangeSaveDialog</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>已保存</translation>
    </message>
    <message>
        <source>Saved to %1</source>
        <translation>已保存到 %1</translation>
    </message>
    <message>
        <source>Not saved</source>
        <translation>未保存</translation>
    </message>
    <message>
        <source>The save was cancelled; no file was left.</source>
        <translation>已取消保存，没有留下文件。</translation>
    </message>
    <message>
        <source>No picture of the range came from the camera.</source>
        <translation>摄像机没有发来这段录像的画面。</translation>
    </message>
    <message>
        <source>The file cannot be written in %1.</source>
        <translation>无法在 %1 中写入文件。</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>磁盘已满。</translation>
    </message>
    <message>
        <source>The recording failed (%1).</source>
        <translation>录制失败（%1）。</translation>
    </message>
    <message>
        <source>The camera stopped sending the recording.</source>
        <translation>摄像机停止发送录像。</translation>
    </message>
    <message>
        <source>The camera stopped playing.</source>
        <translation>摄像机已停止播放。</translation>
    </message>
    <message>
        <source>Saving the recording</source>
        <translation>正在保存录像</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>The camera changed its video format during the range.</source>
        <translation>摄像机在这段录像中更换了视频格式。</translation>
    </message>
</context>
</TS>
