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
    <message>
        <source>Save a stretch of the recordings</source>
        <translation>Save a stretch of the recordings</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Drag the handles to choose the start and the end</source>
        <translation>Drag the handles to choose the start and the end</translation>
    </message>
</context>
<context>
    <name>RangeSaveDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>Saved to %1</source>
        <translation>Saved to %1</translation>
    </message>
    <message>
        <source>Not saved</source>
        <translation>Not saved</translation>
    </message>
    <message>
        <source>The save was cancelled; no file was left.</source>
        <translation>The save was cancelled; no file was left.</translation>
    </message>
    <message>
        <source>No picture of the range came from the camera.</source>
        <translation>No picture of the range came from the camera.</translation>
    </message>
    <message>
        <source>The file cannot be written in %1.</source>
        <translation>The file cannot be written in %1.</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>The recording failed (%1).</source>
        <translation>The recording failed (%1).</translation>
    </message>
    <message>
        <source>The camera stopped sending the recording.</source>
        <translation>The camera stopped sending the recording.</translation>
    </message>
    <message>
        <source>The camera stopped playing.</source>
        <translation>The camera stopped playing.</translation>
    </message>
    <message>
        <source>Saving the recording</source>
        <translation>Saving the recording</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>The camera changed its video format during the range.</source>
        <translation>The camera changed its video format during the range.</translation>
    </message>
</context>
</TS>
