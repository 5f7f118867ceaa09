<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CameraTileView</name>
    <message numerus="yes">
        <source>Shared: %n reader(s)</source>
        <translation>
            <numerusform>Shared: %n reader</numerusform>
            <numerusform>Shared: %n readers</numerusform>
        </translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Camera is sleep</source>
        <translation>Camera is asleep</translation>
    </message>
    <message>
        <source>wakeup</source>
        <translation>Wake up</translation>
    </message>
    <message>
        <source>Click to retry</source>
        <translation>Click to retry</translation>
    </message>
    <message>
        <source>Please enter the pin code</source>
        <translation>Please enter the pin code</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Buffering...</source>
        <translation>Buffering...</translation>
    </message>
    <message>
        <source>Stop Play</source>
        <translation>Stop playing</translation>
    </message>
    <message>
        <source>AudioOn</source>
        <translation>Sound on</translation>
    </message>
    <message>
        <source>AudioOff</source>
        <translation>Sound off</translation>
    </message>
    <message>
        <source>No sound output can be opened on this computer</source>
        <translation>No sound output can be opened on this computer</translation>
    </message>
    <message>
        <source>QPushButtonSleep</source>
        <translation>Sleep</translation>
    </message>
    <message>
        <source>QPushButtonScreenshot</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>FullScreen</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>ExitFullScreen</source>
        <translation>Exit full screen</translation>
    </message>
    <message>
        <source>Reading properties...</source>
        <translation>Reading properties...</translation>
    </message>
    <message>
        <source>Authing pincode...</source>
        <translation>Checking pin code...</translation>
    </message>
    <message>
        <source>Establishing a safe connection...</source>
        <translation>Establishing a safe connection...</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Disconnecting...</translation>
    </message>
    <message>
        <source>Preparing to play...</source>
        <translation>Preparing to play...</translation>
    </message>
    <message>
        <source>Record a clip</source>
        <translation>Record a clip</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Stop recording</translation>
    </message>
</context>
<context>
    <name>CameraTile</name>
    <message>
        <source>net error</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>up to max client to play</source>
        <translation>Too many viewers are watching this camera</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Pin Code incorrect!</source>
        <translation>Pin code incorrect!</translation>
    </message>
    <message>
        <source>MM/dd/yyyy hh:mm:ss</source>
        <translation>MM/dd/yyyy hh:mm:ss</translation>
    </message>
    <message>
        <source>QLabelSavedTo</source>
        <translation>Saved to</translation>
    </message>
    <message>
        <source>Screenshot not saved: the folder %1 cannot be created</source>
        <translation>Screenshot not saved: the folder %1 cannot be created</translation>
    </message>
    <message>
        <source>Screenshot not saved: no file can be written in %1</source>
        <translation>Screenshot not saved: no file can be written in %1</translation>
    </message>
    <message>
        <source>Recording stopped: the disk is full</source>
        <translation>Recording stopped: the disk is full</translation>
    </message>
    <message>
        <source>Recording not started: no file can be written in %1</source>
        <translation>Recording not started: no file can be written in %1</translation>
    </message>
    <message>
        <source>Recording stopped: the clip could not be written</source>
        <translation>Recording stopped: the clip could not be written</translation>
    </message>
    <message>
        <source>Nothing recorded: no picture came in time</source>
        <translation>Nothing recorded: no picture came in time</translation>
    </message>
    <message>
        <source>Clip saved to %1</source>
        <translation>Clip saved to %1</translation>
    </message>
    <message>
        <source>Recording stopped: the camera changed its video format; the clip so far is kept</source>
        <translation>Recording stopped: the camera changed its video format; the clip so far is kept</translation>
    </message>
</context>
<context>
    <name>VideoSolutionCombobox</name>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>SD</source>
        <translation>SD</translation>
    </message>
    <message>
        <source>HD</source>
        <translation>HD</translation>
    </message>
</context>
<context>
    <name>TileHealthOverlay</name>
    <message>
        <source>%1 fps</source>
        <translation>%1 fps</translation>
    </message>
    <message>
        <source>age %1 ms</source>
        <translation>age %1 ms</translation>
    </message>
    <message>
        <source>%1 kbit/s</source>
        <translation>%1 kbit/s</translation>
    </message>
    <message>
        <source>P2P</source>
        <translation>P2P</translation>
    </message>
    <message>
        <source>Relay</source>
        <translation>Relay</translation>
    </message>
    <message>
        <source>LAN</source>
        <translation>LAN</translation>
    </message>
    <message>
        <source>reconnects %1</source>
        <translation>reconnects %1</translation>
    </message>
    <message>
        <source>Stalled %1 s</source>
        <translation>Stalled %1 s</translation>
    </message>
</context>
</TS>
