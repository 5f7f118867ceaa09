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
</context>
</TS>
