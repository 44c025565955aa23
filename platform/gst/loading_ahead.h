// The plugins the installation's graphs make their elements from, loaded when the installation starts, on
// a worker of GLib's, so that the first file a host opens after InitDriverRm does not wait for them: in a
// fresh process the plugins' loading is most of a file's start-up (libav's alone, which registers an
// element for each of its codecs, takes about 80 ms). A file opened while they still load waits for the
// loading to end, whatever it needs: while libav's plugin is opened, the dynamic loader's lock holds back
// every thread the process starts, a pipeline's streaming threads too.
#pragma once

namespace platform::gst {

// Once a process; the first call hands the plugins not loaded yet to the worker.
void StartLoadingAhead();
// Waits until the worker has loaded them all: for a program that measures what a host meets when it
// opens a file some time after it started. Never at the library's unload.
void WaitForLoadingAhead();
// At the library's unload: the worker goes on to the end by itself.
void LeaveLoadingAhead();

}  // namespace platform::gst
