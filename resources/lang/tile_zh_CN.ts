<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CameraTileView</name>
    <message numerus="yes">
        <source>Shared: %n reader(s)</source>
        <translation>
            <numerusform>已共享：%n 个读取端</numerusform>
        </translation>
    </message>
    <message>
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>Camera is sleep</source>
        <translation>摄像机已休眠</translation>
    </message>
    <message>
        <source>wakeup</source>
        <translation>唤醒</translation>
    </message>
    <message>
        <source>Click to retry</source>
        <translation>点击重试</translation>
    </message>
    <message>
        <source>Please enter the pin code</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>online</source>
        <translation>在线</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>Buffering...</source>
        <translation>缓冲中...</translation>
    </message>
    <message>
        <source>Stop Play</source>
        <translation>停止播放</translation>
    </message>
    <message>
        <source>AudioOn</source>
        <translation>打开声音</translation>
    </message>
    <message>
        <source>AudioOff</source>
        <translation>关闭声音</translation>
    </message>
    <message>
        <source>No sound output can be opened on this computer</source>
        <translation>此电脑无法打开声音输出设备</translation>
    </message>
    <message>
        <source>QPushButtonSleep</source>
        <translation>休眠</translation>
    </message>
    <message>
        <source>QPushButtonScreenshot</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>FullScreen</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>ExitFullScreen</source>
        <translation>退出全屏</translation>
    </message>
    <message>
        <source>Reading properties...</source>
        <translation>正在读取属性...</translation>
    </message>
    <message>
        <source>Authing pincode...</source>
        <translation>正在验证密码...</translation>
    </message>
    <message>
        <source>Establishing a safe connection...</source>
        <translation>正在建立安全连接...</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>正在断开连接...</translation>
    </message>
    <message>
        <source>Preparing to play...</source>
        <translation>正在准备播放...</translation>
    </message>
    <message>
        <source>Record a clip</source>
        <translation>录制视频</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>停止录制</translation>
    </message>
</context>
<context>
    <name>CameraTile</name>
    <message>
        <source>net error</source>
        <translation>网络错误</translation>
    </message>
    <message>
        <source>up to max client to play</source>
        <translation>观看人数已达上限</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Pin Code incorrect!</source>
        <translation>密码错误！</translation>
    </message>
    <message>
        <source>MM/dd/yyyy hh:mm:ss</source>
        <translation>yyyy/MM/dd hh:mm:ss</translation>
    </message>
    <message>
        <source>QLabelSavedTo</source>
        <translation>已保存到</translation>
    </message>
    <message>
        <source>Screenshot not saved: the folder %1 cannot be created</source>
        <translation>截图未保存：无法创建文件夹 %1</translation>
    </message>
    <message>
        <source>Screenshot not saved: no file can be written in %1</source>
        <translation>截图未保存：无法在 %1 中写入文件</translation>
    </message>
    <message>
        <source>Recording stopped: the disk is full</source>
        <translation>录制已停止：磁盘已满</translation>
    </message>
    <message>
        <source>Recording not started: no file can be written in %1</source>
        <translation>录制未开始：无法在 %1 中写入文件</translation>
    </message>
    <message>
        <source>Recording stopped: the clip could not be written</source>
        <translation>录制已停止：无法写入视频文件</translation>
    </message>
    <message>
        <source>Nothing recorded: no picture came in time</source>
        <translation>未录制任何内容：没有收到画面</translation>
    </message>
    <message>
        <source>Clip saved to %1</source>
        <translation>视频已保存到 %1</translation>
    </message>
    <message>
        <source>Recording stopped: the camera changed its video format; the clip so far is kept</source>
        <translation>录制已停止：摄像机更换了视频格式，已录的片段会保留</translation>
    </message>
</context>
<context>
    <name>VideoSolutionCombobox</name>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>SD</source>
        <translation>标清</translation>
    </message>
    <message>
        <source>HD</source>
        <translation>高清</translation>
    </message>
</context>
<context>
    <name>TileHealthOverlay</name>
    <message>
        <source>%1 fps</source>
        <translation>%1 帧/秒</translation>
    </message>
    <message>
        <source>age %1 ms</source>
        <translation>延迟 %1 毫秒</translation>
    </message>
    <message>
        <source>%1 kbit/s</source>
        <translation>码率 %1 kbit/s</translation>
    </message>
    <message>
        <source>P2P</source>
        <translation>点对点</translation>
    </message>
    <message>
        <source>Relay</source>
        <translation>中继</translation>
    </message>
    <message>
        <source>LAN</source>
        <translation>局域网</translation>
    </message>
    <message>
        <source>reconnects %1</source>
        <translation>重连 %1 次</translation>
    </message>
    <message>
        <source>Stalled %1 s</source>
        <translation>画面停滞 %1 秒</translation>
    </message>
</context>
</TS>
