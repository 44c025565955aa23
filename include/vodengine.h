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

/* Set-up and tear-down. InitDriverRm: 0 card mode, 1 software mode, -1 COM could not be initialised. */
VODEXPORT int32_t VODAPI InitDriverRm(void);
VODEXPORT int32_t VODAPI FreeDriverRm(void);

/* Video windows: the host window that receives the picture, and watch mode (low byte, non-zero on). */
VODEXPORT int32_t VODAPI SetVideoHandleRm(void* window);
VODEXPORT int32_t VODAPI SetVideoWatchRm(int32_t watch);

/* Media. OpenFileRm: 0, -100 for a missing file or unknown kind, or a recipe's negative code.
 * mode chooses how MPEG program streams play on the decoder card (1 to 4). */
VODEXPORT int32_t VODAPI OpenFileRm(const char* path, int32_t mode);
VODEXPORT int32_t VODAPI CloseFileRm(void);

/* Transport and status. Times in milliseconds; volume 0 to 100. States: 0 ready, 1 playing,
 * 2 paused, 3 stopped, 4 finished, 5 closed. */
VODEXPORT int32_t VODAPI PlayFileRm(void);
VODEXPORT int32_t VODAPI PauseFileRm(void);
VODEXPORT int32_t VODAPI StopFileRm(void);
VODEXPORT int32_t VODAPI SetPositionRm(int32_t position_ms);
VODEXPORT int32_t VODAPI SetVolumeRm(int32_t volume);
VODEXPORT int32_t VODAPI GetMediaStateRm(void);
VODEXPORT int32_t VODAPI GetMediaLengthRm(void);
VODEXPORT int32_t VODAPI GetPositionRm(void);
VODEXPORT int32_t VODAPI GetAudioTrackRm(void);

/* Audio track (files with several audio tracks) or channel code 0, 1, 2; card picture settings
 * (-1 without the card). */
VODEXPORT int32_t VODAPI SelectAudioChannelRm(int32_t channel);
VODEXPORT int32_t VODAPI SetB_S_CRm(int32_t brightness, int32_t saturation, int32_t contrast);

#ifdef __cplusplus
}
#endif

#endif
