/* vodengine: the playback engine's seventeen exports, for host programs in C and C++.
 * Every export runs on the thread that called InitDriverRm. On 32-bit Windows they use the stdcall
 * convention and undecorated names; a window handle is an HWND there and an X11 window id on Linux. */
#ifndef VODENGINE_H
#define VODENGINE_H

#include <stdint.h>

#if defined(_WIN32)
#define VODAPI __stdcall
#if defined(VODENGINE_BUILDING)
#define VODEXPORT
#else
#define VODEXPORT __declspec(dllimport)
#endif
#else
#define VODAPI
#define VODEXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What InitDriverRm answers. */
typedef enum VodInitResult {
  VOD_INIT_CARD = 0,       /* card mode: the decoder card's filter was created, MPEG plays on the card */
  VOD_INIT_SOFT = 1,       /* soft mode: software decoders and the system's renderers, and the
                            * second-screen window on a second monitor */
  VOD_INIT_COM_FAILED = -1 /* COM could not be initialised on this thread */
} VodInitResult;

/* Set-up and tear-down. */
VODEXPORT int32_t VODAPI InitDriverRm(void);
VODEXPORT int32_t VODAPI FreeDriverRm(void);

/* Video windows: the host window that receives the picture, and watch mode (low byte, non-zero on). */
VODEXPORT int32_t VODAPI SetVideoHandleRm(void* window);
VODEXPORT int32_t VODAPI SetVideoWatchRm(int32_t watch);

/* The media kinds OpenFileRm tells apart: by the file's container signature, else by an extension
 * anywhere in its path, else by MPEG audio frames. No export answers the kind; it chooses the recipe
 * that builds the graph, and tools such as vodplay --info show it. */
typedef enum VodMediaKind {
  VOD_KIND_OTHER = 0, /* nothing recognised: played as an MPEG program stream */
  VOD_KIND_VOB = 1,   /* MPEG program stream named .vob, as on a DVD */
  VOD_KIND_MPG = 2,   /* MPEG program stream named .mpg */
  VOD_KIND_DAT = 3,   /* MPEG program stream of a Video CD (a RIFF CDXA file), or named .dat */
  VOD_KIND_WMV = 4,   /* Windows Media (ASF) */
  VOD_KIND_AVI = 5,   /* AVI */
  VOD_KIND_WAV = 6,   /* WAVE sound */
  VOD_KIND_MP3 = 7,   /* MPEG audio */
  VOD_KIND_RM = 8,    /* RealMedia, .rm and .rmvb */
  VOD_KIND_DIVX = 9,  /* named .divx: played as AVI */
  VOD_KIND_MKV = 10   /* Matroska or WebM */
} VodMediaKind;

/* OpenFileRm's mode: which card recipe plays an MPEG program stream (kinds 0 to 3) in card mode; a value
 * outside 1 to 4 counts as 1. Modes 3 and 4 also put the graph on the system clock, in either driver
 * mode, and so does every later open until an MPEG program stream is opened with another mode. */
typedef enum VodMpegMode {
  VOD_MPEG_CARD_DIRECT = 1,     /* the card splitter feeds picture and sound to the card */
  VOD_MPEG_CARD_PREVIEW = 2,    /* as 1, with a software-decoded copy of the picture in the host window */
  VOD_MPEG_CARD_PCM = 3,        /* demultiplexed in software: the picture to the card and a preview to the
                                 * host window, the sound decoded to the card as byte-swapped PCM */
  VOD_MPEG_CARD_DIRECTSOUND = 4 /* as 3, with the sound on the DirectSound renderer */
} VodMpegMode;

/* OpenFileRm answers 0 when the graph is built, this code before any recipe runs, or a negative code of
 * the recipe that ran (each recipe has its own). */
enum {
  VOD_NO_SUCH_FILE = -100 /* no readable file at the path (whatever is open stays open), or no recipe
                           * for its kind */
};

/* Media. */
VODEXPORT int32_t VODAPI OpenFileRm(const char* path, int32_t mode);
VODEXPORT int32_t VODAPI CloseFileRm(void);

/* What GetMediaStateRm answers. */
typedef enum VodMediaState {
  VOD_STATE_READY = 0,    /* opened and not played yet; also before the first InitDriverRm */
  VOD_STATE_PLAYING = 1,
  VOD_STATE_PAUSED = 2,
  VOD_STATE_STOPPED = 3,
  VOD_STATE_FINISHED = 4, /* the position reached the end, less a small margin; a poll that sees it
                           * while playing stops the graph */
  VOD_STATE_CLOSED = 5    /* nothing open: after InitDriverRm, CloseFileRm, or an open a recipe refused */
} VodMediaState;

/* Transport and status. Times in milliseconds; volume 0 to 100. */
VODEXPORT int32_t VODAPI PlayFileRm(void);
VODEXPORT int32_t VODAPI PauseFileRm(void);
VODEXPORT int32_t VODAPI StopFileRm(void);
VODEXPORT int32_t VODAPI SetPositionRm(int32_t position_ms);
VODEXPORT int32_t VODAPI SetVolumeRm(int32_t volume);
VODEXPORT int32_t VODAPI GetMediaStateRm(void);
VODEXPORT int32_t VODAPI GetMediaLengthRm(void);
VODEXPORT int32_t VODAPI GetPositionRm(void);
VODEXPORT int32_t VODAPI GetAudioTrackRm(void);

/* SelectAudioChannelRm's channel codes, for a file with one audio track. With two or more
 * (GetAudioTrackRm), its argument is the index of the track to hear instead, from 0. */
typedef enum VodChannel {
  VOD_CHANNEL_BOTH = 0,  /* both channels as they are */
  VOD_CHANNEL_LEFT = 1,  /* the left channel on both outputs */
  VOD_CHANNEL_RIGHT = 2  /* the right channel on both outputs */
} VodChannel;

/* Audio track or channel; card picture settings (-1 without the card). */
VODEXPORT int32_t VODAPI SelectAudioChannelRm(int32_t channel);
VODEXPORT int32_t VODAPI SetB_S_CRm(int32_t brightness, int32_t saturation, int32_t contrast);

#ifdef __cplusplus
}
#endif

#endif
