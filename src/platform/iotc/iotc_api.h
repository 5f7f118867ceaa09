#pragma once

/*
 * The P2P library used for the older camera models: IOTC sessions, AV media
 * channels with io-control messages, and RDT reliable byte channels.
 *
 * This is our own implementation over TCP on the local network: a camera's P2P
 * id (UID) is resolved through a directory service whose address is set with
 * IOTC_Set_Directory, then the session talks to the camera directly. The wire
 * protocol is described in PROTOCOL.md beside this header.
 *
 * Every call returns 0 or a positive value on success and one of the negative
 * codes below on failure. All calls are safe from any thread; several sessions
 * may be open at once.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- IOTC (sessions) ---------------------------------------------------- */
#define ULO_IOTC_OK 0
#define ULO_IOTC_ERR_NETWORK (-1)             /* directory or camera unreachable, socket error */
#define ULO_IOTC_ERR_NOT_INITIALIZED (-2)     /* IOTC_Initialize2 not called */
#define ULO_IOTC_ERR_ALREADY_INITIALIZED (-3) /* IOTC_Initialize2 called twice */
#define ULO_IOTC_ERR_TIMEOUT (-13)            /* the connect did not complete within the library's bound */
#define ULO_IOTC_ERR_INVALID_SID (-14)        /* session id unknown, closed, or no longer usable */
#define ULO_IOTC_ERR_UNKNOWN_DEVICE (-15)     /* the directory does not know the UID */
#define ULO_IOTC_ERR_CONNECT_REFUSED (-16)    /* the camera refused the session */
#define ULO_IOTC_ERR_SESSION_LIMIT (-18)      /* no free session id */
#define ULO_IOTC_ERR_CLOSED_BY_REMOTE (-22)   /* IOTC_Session_Check: the camera closed the session */
#define ULO_IOTC_ERR_REMOTE_TIMEOUT (-23)     /* IOTC_Session_Check: the camera stopped answering */
#define ULO_IOTC_ERR_CONNECT_STOPPED (-27)    /* IOTC_Connect_Stop_BySID stopped the connect */
#define ULO_IOTC_ERR_NO_FREE_CHANNEL (-31)    /* every channel of the session is in use */
#define ULO_IOTC_ERR_INVALID_ARG (-46)        /* null pointer, bad UID or host text */
#define ULO_IOTC_ERR_NO_DIRECTORY (-48)       /* IOTC_Set_Directory not called */
#define ULO_IOTC_ERR_PROTOCOL (-49)           /* the peer broke the wire protocol during the connect */
#define ULO_IOTC_ERR_DEVICE_OFFLINE (-90)     /* the directory knows the UID but the camera is offline or asleep */

/* ---- AV (media and io-control) ------------------------------------------ */
#define ULO_AV_ERR_INVALID_ARG (-20000)      /* bad pointer, size or AV index out of range */
#define ULO_AV_ERR_BUFFER_TOO_SMALL (-20001) /* message larger than the caller's buffer; it is dropped */
#define ULO_AV_ERR_CHANNEL_LIMIT (-20002)    /* no free AV index */
#define ULO_AV_ERR_ALLOC (-20003)            /* allocation failed */
#define ULO_AV_ERR_CHANNEL_IN_USE (-20007)   /* an AV client already runs on this session */
#define ULO_AV_ERR_AUTH_REFUSED (-20008)     /* the camera refused the account (e.g. bad signature) */
#define ULO_AV_ERR_WRONG_PASSWORD (-20009)   /* the camera refused the password */
#define ULO_AV_ERR_TIMEOUT (-20011)          /* io-control receive or client start timed out */
#define ULO_AV_ERR_NO_DATA (-20012)          /* no frame there yet */
#define ULO_AV_ERR_FRAME_LOST (-20014)       /* frames were dropped before this call (buffer bound) */
#define ULO_AV_ERR_CLOSED_BY_REMOTE (-20015) /* the camera closed the session */
#define ULO_AV_ERR_REMOTE_TIMEOUT (-20016)   /* the camera stopped answering, keep-alives included */
#define ULO_AV_ERR_NOT_INITIALIZED (-20019)  /* avInitialize not called */
/* AV calls on an index that was stopped, or whose session was closed locally
 * or broke (protocol error), return ULO_IOTC_ERR_INVALID_SID (-14). */

/* ---- RDT (reliable byte channels) --------------------------------------- */
#define ULO_RDT_ERR_NOT_INITIALIZED (-10000)
#define ULO_RDT_ERR_INVALID_ID (-10001)       /* unknown or destroyed RDT id */
#define ULO_RDT_ERR_TIMEOUT (-10002)          /* RDT_Create or RDT_Read waited for its whole time-out */
#define ULO_RDT_ERR_CLOSED_BY_REMOTE (-10003) /* the camera closed the channel or the session */
#define ULO_RDT_ERR_REMOTE_TIMEOUT (-10004)   /* the camera stopped answering */
#define ULO_RDT_ERR_INVALID_ARG (-10005)
#define ULO_RDT_ERR_LIMIT (-10006)          /* no free RDT id */
#define ULO_RDT_ERR_CHANNEL_IN_USE (-10007) /* the channel carries the AV client or another RDT */
/* RDT calls on a session closed locally or broken return -14 as well. */

/* Session modes reported by IOTC_Session_Check. */
#define ULO_IOTC_MODE_P2P 0
#define ULO_IOTC_MODE_RELAY 1
#define ULO_IOTC_MODE_LAN 2

#define ULO_IOTC_MAX_UID_LENGTH 64
#define ULO_AV_FRAME_INFO_SIZE 28
#define ULO_AV_MAX_IOCTRL_SIZE 2048

struct UloIotcSessionInfo {
    int mode;          /* ULO_IOTC_MODE_* */
    char remoteIp[48]; /* dotted text, zero-terminated */
    unsigned short remotePort;
    char uid[ULO_IOTC_MAX_UID_LENGTH + 1]; /* zero-terminated */
    unsigned int version;                  /* the camera's firmware protocol version */
    int natType;
};
typedef struct UloIotcSessionInfo UloIotcSessionInfo;

/* ---- library set-up ----------------------------------------------------- */
/* Brings the session layer up once per process; udpPort is accepted for
 * compatibility and ignored. 0 on success. */
int IOTC_Initialize2(unsigned short udpPort);
/* Closes every session and releases the library. */
int IOTC_DeInitialize(void);
/* Our own call: the address of the directory that resolves UIDs (host text,
 * e.g. "127.0.0.1", and TCP port). May be called before or after
 * IOTC_Initialize2; applies to connects started afterwards. */
int IOTC_Set_Directory(const char* host, unsigned short port);

/* Up to maxChannels AV clients at once; returns maxChannels (positive). */
int avInitialize(int maxChannels);
int avDeInitialize(void);
/* Bound of each AV client's video buffer, in KB, for clients started later. */
void avClientSetMaxBufSize(unsigned int kilobytes);

/* Returns a positive count of RDT channels on success. */
int RDT_Initialize(void);
int RDT_DeInitialize(void);

/* ---- sessions ----------------------------------------------------------- */
int IOTC_Get_SessionID(void);
/* Blocks until connected (returns sid) or failed (negative). A stop request
 * made with IOTC_Connect_Stop_BySID before or during the call returns -27. */
int IOTC_Connect_ByUID_Parallel(const char* uid, int sid);
int IOTC_Connect_Stop_BySID(int sid);
int IOTC_Session_Check(int sid, struct UloIotcSessionInfo* info);
int IOTC_Session_Close(int sid);
int IOTC_Session_Get_Free_Channel(int sid);

/* ---- AV ----------------------------------------------------------------- */
/* Starts the AV client on the channel; returns the AV index (0 or more).
 * timeoutSec bounds the wait for the camera's answer; resend is set to 1. */
int avClientStart2(int sid, const char* account, const char* password, unsigned int timeoutSec, unsigned int* servType,
                   unsigned char channel, int* resend);
void avClientStop(int avIndex);
/* Sends an io-control message of up to ULO_AV_MAX_IOCTRL_SIZE bytes; 0 on success. */
int avSendIOCtrl(int avIndex, unsigned int ioType, const char* data, int size);
/* Waits up to timeoutMs for an io-control message; returns its length. */
int avRecvIOCtrl(int avIndex, unsigned int* ioType, char* buf, int bufSize, unsigned int timeoutMs);
/* Takes the next video-channel frame without waiting. Returns its length, or
 * ULO_AV_ERR_NO_DATA when none is there. Copies at most bufSize bytes and
 * frameInfoSize bytes of the 28-byte frame header. */
int avRecvFrameData2(int avIndex, char* buf, int bufSize, int* actualFrameSize, int* expectedFrameSize, char* frameInfo,
                     int frameInfoSize, int* actualFrameInfoSize, unsigned int* frameIndex);
/* Takes the next audio-channel frame without waiting; as avRecvFrameData2. */
int avRecvAudioData(int avIndex, char* buf, int bufSize, char* frameInfo, int frameInfoSize, unsigned int* frameIndex);
/* Waits up to timeoutMs until the next avRecvFrameData2 (avWaitAudioData:
 * avRecvAudioData) has something to say: a frame, a lost-frame mark or the
 * channel's end. Returns 0 then, ULO_AV_ERR_NO_DATA after the time, or the
 * error the receive call would give. */
int avWaitFrameData(int avIndex, unsigned int timeoutMs);
int avWaitAudioData(int avIndex, unsigned int timeoutMs);

/* ---- RDT ---------------------------------------------------------------- */
/* Opens a reliable channel on the session; waits up to timeoutMs for the
 * camera to open its side. Returns the RDT id (0 or more). */
int RDT_Create(int sid, int timeoutMs, unsigned char channel);
/* Returns size on success. */
int RDT_Write(int rdtId, const char* data, int size);
/* Returns the bytes that are there (1 to size), waiting up to timeoutMs for
 * the first of them. */
int RDT_Read(int rdtId, char* buf, int size, int timeoutMs);
int RDT_Destroy(int rdtId);

#ifdef __cplusplus
}
#endif
