<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Bridge</name>
    <message>
        <source>No signed-in account: sign in once with ulocamera as this user, then start the bridge again.</source>
        <translation>没有已登录的账号:请以当前用户在 ulocamera 中登录一次,然后重新启动桥接程序。</translation>
    </message>
    <message>
        <source>The RTSP password cannot be kept: no Secret Service answers.</source>
        <translation>无法保存 RTSP 密码:没有可用的密钥服务(Secret Service)。</translation>
    </message>
    <message>
        <source>The stored account was refused: sign in again with ulocamera as this user.</source>
        <translation>保存的账号被拒绝:请以当前用户在 ulocamera 中重新登录。</translation>
    </message>
    <message>
        <source>The account service cannot be reached (network error %1).</source>
        <translation>无法连接账号服务(网络错误 %1)。</translation>
    </message>
    <message>
        <source>The camera list cannot be loaded (error %1).</source>
        <translation>无法加载摄像机列表(错误 %1)。</translation>
    </message>
    <message>
        <source>The RTSP server cannot start: %1</source>
        <translation>RTSP 服务无法启动:%1</translation>
    </message>
    <message>
        <source>RTSP user: %1</source>
        <translation>RTSP 用户名:%1</translation>
    </message>
    <message>
        <source>RTSP password: %1</source>
        <translation>RTSP 密码:%1</translation>
    </message>
    <message>
        <source>The password is shown on a terminal only.</source>
        <translation>密码只在终端上显示。</translation>
    </message>
    <message>
        <source>RTSP password: in the Secret Service (service &quot;%1&quot;, key &quot;%2&quot;); ulocamera-bridge --list --show-password shows it.</source>
        <translation>RTSP 密码:保存在密钥服务中(服务“%1”,键“%2”);ulocamera-bridge --list --show-password 可显示密码。</translation>
    </message>
    <message>
        <source>Shares the cameras of the account signed in with ulocamera over RTSP.</source>
        <translation>通过 RTSP 共享在 ulocamera 中登录的账号的摄像机。</translation>
    </message>
    <message>
        <source>Address to listen on (default 127.0.0.1).</source>
        <translation>监听的地址(默认 127.0.0.1)。</translation>
    </message>
    <message>
        <source>RTSP port (default 8554).</source>
        <translation>RTSP 端口(默认 8554)。</translation>
    </message>
    <message>
        <source>Seconds a stream stays open after its last reader left (default 10).</source>
        <translation>最后一个观看者离开后视频流保持打开的秒数(默认 10)。</translation>
    </message>
    <message>
        <source>Wake sleeping cameras up for a reader.</source>
        <translation>有观看者时唤醒休眠的摄像机。</translation>
    </message>
    <message>
        <source>Print the addresses and exit.</source>
        <translation>列出地址后退出。</translation>
    </message>
    <message>
        <source>With --list: print the RTSP password too (on a terminal only).</source>
        <translation>与 --list 一起使用:同时显示 RTSP 密码(仅在终端上)。</translation>
    </message>
    <message>
        <source>Deployment document.</source>
        <translation>部署文件。</translation>
    </message>
    <message>
        <source>--port takes 0 to 65535 and --linger a number of seconds.</source>
        <translation>--port 取 0 到 65535,--linger 取秒数。</translation>
    </message>
    <message>
        <source>Cannot use the deployment document %1.</source>
        <translation>无法使用部署文件 %1。</translation>
    </message>
    <message>
        <source>Keep the pin code of a camera, read from the standard input (empty: forget it).</source>
        <translation>保存摄像机的密码,从标准输入读取(留空:删除)。</translation>
    </message>
    <message>
        <source>Pin code: </source>
        <translation>密码:</translation>
    </message>
    <message>
        <source>A pin code is four digits.</source>
        <translation>密码为四位数字。</translation>
    </message>
    <message>
        <source>The pin code cannot be kept: no Secret Service answers.</source>
        <translation>无法保存密码:没有可用的密钥服务(Secret Service)。</translation>
    </message>
</context>
</TS>
