<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CommonStringTable</name>
    <message>
        <source>CST_LANGUAGE_CHINESE</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>CST_LANGUAGE_ENGLISH</source>
        <translation>English</translation>
    </message>
</context>
</TS>
