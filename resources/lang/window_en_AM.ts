<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindowUI</name>
    <message>
        <source>Save layout as</source>
        <translation>Save layout as</translation>
    </message>
    <message>
        <source>Layout name:</source>
        <translation>Layout name:</translation>
    </message>
    <message>
        <source>Rename layout</source>
        <translation>Rename layout</translation>
    </message>
    <message>
        <source>no camerar, please goto vendu.</source>
        <translation>No camera yet. Get one at the store.</translation>
    </message>
    <message>
        <source>VenduStore</source>
        <translation>Go to store</translation>
    </message>
    <message>
        <source>net error,click to retry.</source>
        <translation>Network error. Click to try again.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Are you sure to quit current account?</source>
        <translation>Sign out of the current account?</translation>
    </message>
    <message>
        <source>Account Quit</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>Are you sure to close app?</source>
        <translation>Close the application?</translation>
    </message>
    <message>
        <source>Application Quit</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>The account service refused the sign-in. Please sign in again.</source>
        <translation>The account service refused the sign-in. Please sign in again.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>current_version:%1, already latest</source>
        <translation>Version %1 is the latest version.</translation>
    </message>
    <message>
        <source>current_version:%1, new version:%2, update it?</source>
        <translation>You have version %1. Version %2 is available. Update now?</translation>
    </message>
    <message>
        <source>Download host: %1</source>
        <translation>Download host: %1</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Current version</translation>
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
        <translation>Minimize</translation>
    </message>
    <message>
        <source>RestoreWindow</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>MaxWindow</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>CloseWindow</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>FaceMenu</name>
    <message>
        <source>QMenuCountry</source>
        <translation>Country / region</translation>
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
        <translation>Language: %1</translation>
    </message>
    <message>
        <source>Stream health overlay</source>
        <translation>Stream health overlay</translation>
    </message>
    <message>
        <source>Share cameras (RTSP)</source>
        <translation>Share cameras (RTSP)</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Keyboard shortcuts</translation>
    </message>
    <message>
        <source>QMenuAbout</source>
        <translation>About</translation>
    </message>
    <message>
        <source>QMenuLogout</source>
        <translation>Sign out</translation>
    </message>
</context>
<context>
    <name>RoomListBar</name>
    <message>
        <source>All Rooms</source>
        <translation>All rooms</translation>
    </message>
    <message>
        <source>Default Room</source>
        <translation>Default room</translation>
    </message>
    <message>
        <source>Shared</source>
        <translation>Shared</translation>
    </message>
</context>
<context>
    <name>ViewModeListWidget</name>
    <message>
        <source>Save layout as…</source>
        <translation>Save layout as…</translation>
    </message>
    <message>
        <source>Right-click to rename or delete</source>
        <translation>Right-click to rename or delete</translation>
    </message>
    <message>
        <source>1Window</source>
        <translation>1 camera</translation>
    </message>
    <message>
        <source>4Windows</source>
        <translation>4 cameras</translation>
    </message>
    <message>
        <source>9Windows</source>
        <translation>9 cameras</translation>
    </message>
    <message>
        <source>6Windows (2x3)</source>
        <translation>2x3 cameras</translation>
    </message>
    <message>
        <source>16Windows</source>
        <translation>16 cameras</translation>
    </message>
    <message>
        <source>1+5Windows</source>
        <translation>1 large + 5</translation>
    </message>
    <message>
        <source>1+7Windows</source>
        <translation>1 large + 7</translation>
    </message>
</context>
<context>
    <name>ViewModeWidget</name>
    <message>
        <source>Rename…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>View Mode</source>
        <translation>Layout</translation>
    </message>
</context>
<context>
    <name>MMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>WindowClose</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>MNavigateBar</name>
    <message>
        <source>Previous page</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Next page</translation>
    </message>
</context>
<context>
    <name>StatusInfoFrame</name>
    <message>
        <source>Buffering...</source>
        <translation>Buffering...</translation>
    </message>
</context>
<context>
    <name>GuideManifest</name>
    <message>
        <source>GuideSignInTitle</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>GuideSignInContent</source>
        <translation>Sign in with your account to see your home's cameras by room. The next start signs you in by itself.</translation>
    </message>
    <message>
        <source>GuideMenuTitle</source>
        <translation>Your menu</translation>
    </message>
    <message>
        <source>GuideMenuContent</source>
        <translation>Once signed in, click here to switch country or language, check for updates or sign out.</translation>
    </message>
</context>
<context>
    <name>ShortcutsSheet</name>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Keyboard shortcuts</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>Show 1, 4 or 9 cameras</source>
        <translation>Show 1, 4 or 9 cameras</translation>
    </message>
    <message>
        <source>Next grid shape</source>
        <translation>Next grid shape</translation>
    </message>
    <message>
        <source>Previous or next page</source>
        <translation>Previous or next page</translation>
    </message>
    <message>
        <source>Choose a camera on the page</source>
        <translation>Choose a camera on the page</translation>
    </message>
    <message>
        <source>Choose the next or previous camera</source>
        <translation>Choose the next or previous camera</translation>
    </message>
    <message>
        <source>Stream health figures on or off</source>
        <translation>Stream health figures on or off</translation>
    </message>
    <message>
        <source>Show this list</source>
        <translation>Show this list</translation>
    </message>
    <message>
        <source>Chosen camera</source>
        <translation>Chosen camera</translation>
    </message>
    <message>
        <source>Full screen on or off</source>
        <translation>Full screen on or off</translation>
    </message>
    <message>
        <source>Leave full screen</source>
        <translation>Leave full screen</translation>
    </message>
    <message>
        <source>Take a screenshot</source>
        <translation>Take a screenshot</translation>
    </message>
    <message>
        <source>Start or stop recording</source>
        <translation>Start or stop recording</translation>
    </message>
    <message>
        <source>Sound on or off</source>
        <translation>Sound on or off</translation>
    </message>
    <message>
        <source>Turn a camera with a motor</source>
        <translation>Turn a camera with a motor</translation>
    </message>
    <message>
        <source>Zoom in or out</source>
        <translation>Zoom in or out</translation>
    </message>
</context>
<context>
    <name>ShareDialog</name>
    <message>
        <source>Share cameras (RTSP)</source>
        <translation>Share cameras (RTSP)</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Share the cameras with other programs over RTSP</source>
        <translation>Share the cameras with other programs over RTSP</translation>
    </message>
    <message>
        <source>This computer only</source>
        <translation>This computer only</translation>
    </message>
    <message>
        <source>The local network</source>
        <translation>The local network</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>No camera to share</source>
        <translation>No camera to share</translation>
    </message>
    <message>
        <source>Camera addresses</source>
        <translation>Camera addresses</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
</context>
</TS>
