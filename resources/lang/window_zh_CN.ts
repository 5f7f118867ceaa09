<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MainWindowUI</name>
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
        <source>Download address: %1</source>
        <translation>下载地址：%1</translation>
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
</context>
<context>
    <name>ViewModeWidget</name>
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
</TS>
