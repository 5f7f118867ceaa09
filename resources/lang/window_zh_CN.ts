<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MainWindowUI</name>
    <message>
        <source>Save layout as</source>
        <translation>布局另存为</translation>
    </message>
    <message>
        <source>Layout name:</source>
        <translation>布局名称：</translation>
    </message>
    <message>
        <source>Rename layout</source>
        <translation>重命名布局</translation>
    </message>
    <message>
        <source>no camerar, please goto vendu.</source>
        <translation>还没有摄像机，去商城看看吧。</translation>
    </message>
    <message>
        <source>VenduStore</source>
        <translation>前往商城</translation>
    </message>
    <message>
        <source>net error,click to retry.</source>
        <translation>网络异常，请点击重试。</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Are you sure to quit current account?</source>
        <translation>确定退出当前账号吗？</translation>
    </message>
    <message>
        <source>Account Quit</source>
        <translation>退出账号</translation>
    </message>
    <message>
        <source>Are you sure to close app?</source>
        <translation>确定关闭应用吗？</translation>
    </message>
    <message>
        <source>Application Quit</source>
        <translation>关闭应用</translation>
    </message>
    <message>
        <source>The account service refused the sign-in. Please sign in again.</source>
        <translation>账号服务拒绝了此次登录，请重新登录。</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>current_version:%1, already latest</source>
        <translation>当前版本 %1 已是最新版本。</translation>
    </message>
    <message>
        <source>current_version:%1, new version:%2, update it?</source>
        <translation>当前版本 %1，新版本 %2，是否更新？</translation>
    </message>
    <message>
        <source>Download host: %1</source>
        <translation>下载主机：%1</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>当前版本</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Dezed Ovuvaz</source>
        <translation>Dezed Ovuvaz</translation>
    </message>
    <message>
        <source>MinWindow</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>RestoreWindow</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>MaxWindow</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>CloseWindow</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>FaceMenu</name>
    <message>
        <source>QMenuCountry</source>
        <translation>国家 / 地区</translation>
    </message>
    <message>
        <source>QActionChinese</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>QActionEnglish</source>
        <translation>English</translation>
    </message>
    <message>
        <source>%1 &gt;</source>
        <translation>语言：%1</translation>
    </message>
    <message>
        <source>Stream health overlay</source>
        <translation>视频健康信息</translation>
    </message>
    <message>
        <source>Share cameras (RTSP)</source>
        <translation>共享摄像机 (RTSP)</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>键盘快捷键</translation>
    </message>
    <message>
        <source>QMenuAbout</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>QMenuLogout</source>
        <translation>退出登录</translation>
    </message>
</context>
<context>
    <name>RoomListBar</name>
    <message>
        <source>All Rooms</source>
        <translation>全部房间</translation>
    </message>
    <message>
        <source>Default Room</source>
        <translation>默认房间</translation>
    </message>
    <message>
        <source>Shared</source>
        <translation>共享</translation>
    </message>
</context>
<context>
    <name>ViewModeListWidget</name>
    <message>
        <source>Save layout as…</source>
        <translation>布局另存为…</translation>
    </message>
    <message>
        <source>Right-click to rename or delete</source>
        <translation>右键单击可重命名或删除</translation>
    </message>
    <message>
        <source>1Window</source>
        <translation>1 画面</translation>
    </message>
    <message>
        <source>4Windows</source>
        <translation>4 画面</translation>
    </message>
    <message>
        <source>9Windows</source>
        <translation>9 画面</translation>
    </message>
    <message>
        <source>6Windows (2x3)</source>
        <translation>6 画面 (2x3)</translation>
    </message>
    <message>
        <source>16Windows</source>
        <translation>16 画面</translation>
    </message>
    <message>
        <source>1+5Windows</source>
        <translation>1 大 + 5 画面</translation>
    </message>
    <message>
        <source>1+7Windows</source>
        <translation>1 大 + 7 画面</translation>
    </message>
</context>
<context>
    <name>ViewModeWidget</name>
    <message>
        <source>Rename…</source>
        <translation>重命名…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>View Mode</source>
        <translation>画面布局</translation>
    </message>
</context>
<context>
    <name>MMessageBox</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>WindowClose</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>MNavigateBar</name>
    <message>
        <source>Previous page</source>
        <translation>上一页</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>下一页</translation>
    </message>
</context>
<context>
    <name>StatusInfoFrame</name>
    <message>
        <source>Buffering...</source>
        <translation>缓冲中...</translation>
    </message>
</context>
<context>
    <name>GuideManifest</name>
    <message>
        <source>GuideSignInTitle</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>GuideSignInContent</source>
        <translation>用您的账号登录，即可按房间查看家中的摄像头。下次启动时会自动登录。</translation>
    </message>
    <message>
        <source>GuideMenuTitle</source>
        <translation>您的菜单</translation>
    </message>
    <message>
        <source>GuideMenuContent</source>
        <translation>登录后点击这里切换国家或语言、检查更新或退出账号。</translation>
    </message>
</context>
<context>
    <name>ShortcutsSheet</name>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>键盘快捷键</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>宫格</translation>
    </message>
    <message>
        <source>Show 1, 4 or 9 cameras</source>
        <translation>显示 1、4 或 9 个画面</translation>
    </message>
    <message>
        <source>Next grid shape</source>
        <translation>切换到下一种宫格</translation>
    </message>
    <message>
        <source>Previous or next page</source>
        <translation>上一页或下一页</translation>
    </message>
    <message>
        <source>Choose a camera on the page</source>
        <translation>选择本页的摄像机</translation>
    </message>
    <message>
        <source>Choose the next or previous camera</source>
        <translation>选择下一个或上一个摄像机</translation>
    </message>
    <message>
        <source>Stream health figures on or off</source>
        <translation>显示或隐藏视频健康信息</translation>
    </message>
    <message>
        <source>Show this list</source>
        <translation>显示本列表</translation>
    </message>
    <message>
        <source>Chosen camera</source>
        <translation>选中的摄像机</translation>
    </message>
    <message>
        <source>Full screen on or off</source>
        <translation>进入或退出全屏</translation>
    </message>
    <message>
        <source>Leave full screen</source>
        <translation>退出全屏</translation>
    </message>
    <message>
        <source>Take a screenshot</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Start or stop recording</source>
        <translation>开始或停止录像</translation>
    </message>
    <message>
        <source>Sound on or off</source>
        <translation>打开或关闭声音</translation>
    </message>
    <message>
        <source>Turn a camera with a motor</source>
        <translation>转动带云台的摄像机</translation>
    </message>
    <message>
        <source>Zoom in or out</source>
        <translation>放大或缩小画面</translation>
    </message>
</context>
<context>
    <name>ShareDialog</name>
    <message>
        <source>Share cameras (RTSP)</source>
        <translation>共享摄像机 (RTSP)</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Share the cameras with other programs over RTSP</source>
        <translation>通过 RTSP 与其他程序共享摄像机</translation>
    </message>
    <message>
        <source>This computer only</source>
        <translation>仅本机</translation>
    </message>
    <message>
        <source>The local network</source>
        <translation>局域网</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>No camera to share</source>
        <translation>没有可共享的摄像机</translation>
    </message>
    <message>
        <source>Camera addresses</source>
        <translation>摄像机地址</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
</context>
</TS>
