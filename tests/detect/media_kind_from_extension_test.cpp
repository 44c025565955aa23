// The extension table: substring matches on the upper-cased path, in table order.
#include <gtest/gtest.h>

#include "detect/detect.h"

namespace {

using vod::MediaKind;

struct Case {
  const char* path;
  MediaKind kind;
};

const Case kCases[] = {
    {"x.mp3", MediaKind::Mp3},
    {"x.vob", MediaKind::Vob},
    {"x.mpg", MediaKind::Mpg},
    {"x.dat", MediaKind::Dat},
    {"x.wmv", MediaKind::Wmv},
    {"x.avi", MediaKind::Avi},
    {"x.wav", MediaKind::Wav},
    {"x.divx", MediaKind::Divx},
    {"x.rm", MediaKind::Rm},
    {"x.rmvb", MediaKind::Rm},
    {"x.mkv", MediaKind::Mkv},
    // any letter case
    {"X.MP3", MediaKind::Mp3},
    {"Clip.DivX", MediaKind::Divx},
    {"movie.MkV", MediaKind::Mkv},
    // only ASCII letters are upper-cased: a dotless i is no I
    {"clip.av\xC4\xB1", MediaKind::Other},
    // a folder's extension counts as much as the file's, and the earlier table entry wins
    {"D:\\SONGS.VOB\\A.AVI", MediaKind::Vob},
    {"C:\\MUSIC.MP3\\FILM.MPG", MediaKind::Mp3},
    {"/media/films.avi/track.wav", MediaKind::Avi},
    {"x.mpg.avi", MediaKind::Mpg},
    {"x.avi.mp3", MediaKind::Mp3},
    {"x.divx.avi", MediaKind::Avi},
    {"x.mkv.rm", MediaKind::Rm},
    // the text may occur anywhere, not only at the end
    {"song.mp3.bak", MediaKind::Mp3},
    {"sound.wave", MediaKind::Wav},
    {"x.data", MediaKind::Dat},
    {"x.rmx", MediaKind::Rm},
    // each entry before the next one, whichever comes first in the name
    {"x.vob.mp3", MediaKind::Mp3},
    {"x.mp3.vob", MediaKind::Mp3},
    {"x.mpg.vob", MediaKind::Vob},
    {"x.dat.mpg", MediaKind::Mpg},
    {"x.wmv.dat", MediaKind::Dat},
    {"x.avi.wmv", MediaKind::Wmv},
    {"x.wav.avi", MediaKind::Avi},
    {"x.divx.wav", MediaKind::Wav},
    {"x.rm.divx", MediaKind::Divx},
    {"x.mkv.rmvb", MediaKind::Rm},
    // near misses of an entry
    {"x.div", MediaKind::Other},
    {"x.mpe", MediaKind::Other},
    {"x.wa", MediaKind::Other},
    {"x.vo", MediaKind::Other},
    {"x.mk", MediaKind::Other},
    {"x.wm", MediaKind::Other},
    {"x.da", MediaKind::Other},
    {"x.av", MediaKind::Other},
    {"x.r", MediaKind::Other},
    {"x.mp", MediaKind::Other},
    // nothing in the table
    {"x.mpeg", MediaKind::Other},
    {"x.mp2", MediaKind::Other},
    {"x.asf", MediaKind::Other},
    {"mp3", MediaKind::Other},
    {"avi_without_dot", MediaKind::Other},
    {"", MediaKind::Other},
};

TEST(MediaKindFromExtension, FollowsTheTableOrderOverTheWholePath) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(vod::MediaKindFromExtension(c.path), c.kind);
  }
}

}  // namespace
