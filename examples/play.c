/* A host of the engine in a few lines: it loads the library by linking it, opens the file it is given,
 * plays it until the engine says it has finished (or a minute has passed), and closes everything.
 * Build it against an installed engine with pkg-config, or with CMake (examples/CMakeLists.txt). */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L  /* nanosleep under -std=c11 */
#endif
#include <stdio.h>
#include <vodengine.h>

#ifdef _WIN32
#include <windows.h>
static void Sleep100(void) { Sleep(100); }
#else
#include <time.h>
static void Sleep100(void) {
  const struct timespec pause = {0, 100 * 1000 * 1000};
  nanosleep(&pause, NULL);
}
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const int32_t mode = InitDriverRm();
  printf("InitDriverRm = %d\n", (int)mode);
  const int32_t opened = OpenFileRm(argv[1], 1);
  printf("OpenFileRm = %d, length %d ms, %d audio tracks\n", (int)opened, (int)GetMediaLengthRm(),
         (int)GetAudioTrackRm());
  int finished = 0;
  if (opened == 0) {
    PlayFileRm();
    for (int polls = 0; polls < 600 && !finished; ++polls) {
      finished = GetMediaStateRm() == VOD_STATE_FINISHED;
      Sleep100();
    }
    printf("%s at %d ms\n", finished ? "finished" : "still playing", (int)GetPositionRm());
  }
  CloseFileRm();
  FreeDriverRm();
  return opened == 0 && finished ? 0 : 1;
}
