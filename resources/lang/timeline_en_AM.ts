<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>TimeDateLineWidget</name>
    <message>
        <source>Live</source>
        <translation>Live</translation>
    </message>
</context>
<context>
    <name>TimeLineToolsWidget</name>
    <message>
        <source>Earlier days</source>
        <translation>Earlier days</translation>
    </message>
    <message>
        <source>Later days</source>
        <translation>Later days</translation>
    </message>
    <message>
        <source>5 minutes back</source>
        <translation>5 minutes back</translation>
    </message>
    <message>
        <source>5 minutes forward</source>
        <translation>5 minutes forward</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Zoom out</translation>
    </message>
</context>
</TS>
