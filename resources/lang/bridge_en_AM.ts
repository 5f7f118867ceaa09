<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Bridge</name>
    <message>
        <source>No signed-in account: sign in once with ulocamera as this user, then start the bridge again.</source>
        <translation>No signed-in account: sign in once with ulocamera as this user, then start the bridge again.</translation>
    </message>
    <message>
        <source>The RTSP password cannot be kept: no Secret Service answers.</source>
        <translation>The RTSP password cannot be kept: no Secret Service answers.</translation>
    </message>
    <message>
        <source>The stored account was refused: sign in again with ulocamera as this user.</source>
        <translation>The stored account was refused: sign in again with ulocamera as this user.</translation>
    </message>
    <message>
        <source>The account service cannot be reached (network error %1).</source>
        <translation>The account service cannot be reached (network error %1).</translation>
    </message>
    <message>
        <source>The camera list cannot be loaded (error %1).</source>
        <translation>The camera list cannot be loaded (error %1).</translation>
    </message>
    <message>
        <source>The RTSP server cannot start: %1</source>
        <translation>The RTSP server cannot start: %1</translation>
    </message>
    <message>
        <source>RTSP user: %1</source>
        <translation>RTSP user: %1</translation>
    </message>
    <message>
        <source>RTSP password: %1</source>
        <translation>RTSP password: %1</translation>
    </message>
    <message>
        <source>The password is shown on a terminal only.</source>
        <translation>The password is shown on a terminal only.</translation>
    </message>
    <message>
        <source>RTSP password: in the Secret Service (service &quot;%1&quot;, key &quot;%2&quot;); ulocamera-bridge --list --show-password shows it.</source>
        <translation>RTSP password: in the Secret Service (service &quot;%1&quot;, key &quot;%2&quot;); ulocamera-bridge --list --show-password shows it.</translation>
    </message>
    <message>
        <source>Shares the cameras of the account signed in with ulocamera over RTSP.</source>
        <translation>Shares the cameras of the account signed in with ulocamera over RTSP.</translation>
    </message>
    <message>
        <source>Address to listen on (default 127.0.0.1).</source>
        <translation>Address to listen on (default 127.0.0.1).</translation>
    </message>
    <message>
        <source>RTSP port (default 8554).</source>
        <translation>RTSP port (default 8554).</translation>
    </message>
    <message>
        <source>Seconds a stream stays open after its last reader left (default 10).</source>
        <translation>Seconds a stream stays open after its last reader left (default 10).</translation>
    </message>
    <message>
        <source>Wake sleeping cameras up for a reader.</source>
        <translation>Wake sleeping cameras up for a reader.</translation>
    </message>
    <message>
        <source>Print the addresses and exit.</source>
        <translation>Print the addresses and exit.</translation>
    </message>
    <message>
        <source>With --list: print the RTSP password too (on a terminal only).</source>
        <translation>With --list: print the RTSP password too (on a terminal only).</translation>
    </message>
    <message>
        <source>Deployment document.</source>
        <translation>Deployment document.</translation>
    </message>
    <message>
        <source>--port takes 0 to 65535 and --linger a number of seconds.</source>
        <translation>--port takes 0 to 65535 and --linger a number of seconds.</translation>
    </message>
    <message>
        <source>Cannot use the deployment document %1.</source>
        <translation>Cannot use the deployment document %1.</translation>
    </message>
    <message>
        <source>Keep the pin code of a camera, read from the standard input (empty: forget it).</source>
        <translation>Keep the pin code of a camera, read from the standard input (empty: forget it).</translation>
    </message>
    <message>
        <source>Pin code: </source>
        <translation>Pin code: </translation>
    </message>
    <message>
        <source>A pin code is four digits.</source>
        <translation>A pin code is four digits.</translation>
    </message>
    <message>
        <source>The pin code cannot be kept: no Secret Service answers.</source>
        <translation>The pin code cannot be kept: no Secret Service answers.</translation>
    </message>
</context>
</TS>
