/*
 * Turns the program's arguments into a CommandLine and builds the text that --help prints.
 * ParseCommandLine walks the arguments once, left to right; for an option, ApplyOption finds its
 * row in kRules, fetches a value if the row wants one, and runs the row's function, which writes
 * into Options. Errors travel up as strings, with "" for success, and gain context on the way
 * until Refuse wraps the finished message. Checks that involve several options or the FILE wait
 * until the walk is over, so the order of the options does not matter to them.
 */
#include "options.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "keys.h"
#include "result_codes.h"

namespace vodplay {

namespace {

// Held as 64-bit so that a parsed number can be compared with the 32-bit limits before it is
// narrowed. OutOfRange also recognises these two values as "no limit of the option's own".
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// The largest client area a window system takes: window sizes are 16-bit signed there.
constexpr std::int64_t kLargestWindowSide = 32767;

// Both ends are allowed values. Ranges must stay within 32 bits, because ReadNumber narrows
// whatever passes the check.
struct Range {
  std::int64_t low;
  std::int64_t high;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Words the message by the kind of limit broken. With 0 to 100, 101 "is outside 0 to 100"; with
// kNotNegative, -5 "is below 0", while 3000000000 "does not fit in a 32-bit integer", which tells
// more than quoting 2147483647 would.
std::string OutOfRange(std::string_view text, bool below, Range range) {
  const std::string value(text);
  if (range.low == kInt32Min) return value + " does not fit in a 32-bit integer";
  if (range.high == kInt32Max)
    return below ? value + " is below " + std::to_string(range.low) : value + " does not fit in a 32-bit integer";
  return value + " is outside " + std::to_string(range.low) + " to " + std::to_string(range.high);
}

// Reads a whole number in `range` into `out`; the answer is what is wrong with `text`, or "".
std::string ReadNumber(std::string_view text, Range range, std::int32_t& out) {
  std::int64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be digits with an optional minus: "12abc" stops early, and "+5" or " 5" is
  // not accepted by from_chars. Overflow passes this test on purpose, since from_chars still
  // consumes all the digits then, and the number deserves a range message instead.
  if (text.empty() || stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
    return Quoted(text) + " is not a whole number";
  // On overflow from_chars leaves `value` at 0, so comparing it would prove nothing; the sign in
  // the text tells which end was passed. The text is known not to be empty here.
  const bool below = error == std::errc::result_out_of_range ? text.front() == '-' : value < range.low;
  const bool above = error == std::errc::result_out_of_range ? !below : value > range.high;
  if (below || above) return OutOfRange(text, below, range);
  out = static_cast<std::int32_t>(value);
  return "";
}

// Parses into a local so that `out` stays unset on failure. An unset option and one given as 0 are
// different things: "--seek 0" stores 0.
std::string ReadOptional(std::string_view text, Range range, std::optional<std::int32_t>& out) {
  std::int32_t value = 0;
  std::string wrong = ReadNumber(text, range, value);
  if (wrong.empty()) out = value;
  return wrong;
}

std::string ReadWindow(std::string_view text, Options& o) {
  // Splits at the first x of either case, so in "640x480x2" the height is "480x2" and is refused
  // as not a whole number.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return Quoted(text) + " is not WIDTHxHEIGHT";
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Starting at 1 keeps 0 free for its meaning in Options, no host window. "0x480" is answered
  // with "width 0 is outside 1 to 32767".
  const Range side{1, kLargestWindowSide};
  if (std::string wrong = ReadNumber(text.substr(0, x), side, width); !wrong.empty()) return "width " + wrong;
  if (std::string wrong = ReadNumber(text.substr(x + 1), side, height); !wrong.empty()) return "height " + wrong;
  // Stored only once both sides have parsed, so Options never holds a width without its height.
  o.window_width = width;
  o.window_height = height;
  return "";
}

// An empty name comes from "--dot=" or from an empty next argument. Refusing it lets an empty path
// in Options mean that the option was not given.
std::string ReadPath(std::string_view text, std::string& out) {
  if (text.empty()) return "needs a file name";
  out = text;
  return "";
}

// An option's effect on Options; the answer is what is wrong with its value, or "".
using Apply = std::string (*)(Options&, std::string_view value);

// `name` includes its dashes and is matched whole. `apply` is a plain function pointer, so a row's
// lambda cannot capture and gets everything through its parameters; without takes_value it
// receives an empty view.
struct OptionRule {
  std::string_view name;
  bool takes_value;
  Apply apply;
};

constexpr Range kAnyInt32{kInt32Min, kInt32Max};
constexpr Range kNotNegative{0, kInt32Max};

// Rows run in command-line order, so a repeated option keeps its last value, and of --png and
// --svg the later one wins. --json and --dot switch on `info` themselves, so later code need not
// test for them separately. A new row also needs its line in kOptionsText, which is written by
// hand.
constexpr OptionRule kRules[] = {
    {"--info", false, [](Options& o, std::string_view) { o.info = true; return std::string(); }},
    {"--watch", false, [](Options& o, std::string_view) { o.watch = true; return std::string(); }},
    {"--quiet", false, [](Options& o, std::string_view) { o.quiet = true; return std::string(); }},
    {"-v", false, [](Options& o, std::string_view) { o.host.diagnostics = true; return std::string(); }},
    {"--verbose", false, [](Options& o, std::string_view) { o.host.diagnostics = true; return std::string(); }},
    {"--check", false, [](Options& o, std::string_view) { o.check = true; return std::string(); }},
    {"--codes", false, [](Options& o, std::string_view) { o.codes = true; return std::string(); }},
    {"--version", false, [](Options& o, std::string_view) { o.version = true; return std::string(); }},
    {"--json", false, [](Options& o, std::string_view) { o.json = o.info = true; return std::string(); }},
    {"--dot", true, [](Options& o, std::string_view v) { o.info = true; return ReadPath(v, o.dot_file); }},
    {"--png", false, [](Options& o, std::string_view) { o.render_as = "png"; return std::string(); }},
    {"--svg", false, [](Options& o, std::string_view) { o.render_as = "svg"; return std::string(); }},
    {"--card", false, [](Options& o, std::string_view) { o.host.with_card = true; return std::string(); }},
    {"--headless", false, [](Options& o, std::string_view) { o.host.headless = true; return std::string(); }},
    {"--mode", true, [](Options& o, std::string_view v) { return ReadOptional(v, kAnyInt32, o.mode); }},
    {"--volume", true, [](Options& o, std::string_view v) { return ReadOptional(v, Range{0, 100}, o.volume); }},
    {"--track", true, [](Options& o, std::string_view v) { return ReadOptional(v, kNotNegative, o.track); }},
    {"--seek", true, [](Options& o, std::string_view v) { return ReadOptional(v, kNotNegative, o.seek_ms); }},
    {"--pause", true, [](Options& o, std::string_view v) { return ReadOptional(v, kNotNegative, o.pause_ms); }},
    {"--window", true, [](Options& o, std::string_view v) { return ReadWindow(v, o); }},
    {"--audio-out", true, [](Options& o, std::string_view v) { return ReadPath(v, o.host.audio_out); }},
    {"--picture-out", true, [](Options& o, std::string_view v) { return ReadPath(v, o.host.picture_out); }},
};

// The pointer leads into the constant table, so it stays valid for the whole run; null means there
// is no such option.
const OptionRule* FindRule(std::string_view name) {
  for (const OptionRule& rule : kRules)
    if (rule.name == name) return &rule;
  return nullptr;
}

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// A value comes after "=" or as the next argument; an option standing there is a forgotten value,
// not a value.
std::string TakeValue(std::span<const std::string> args, std::size_t& i, std::string_view name,
                      std::optional<std::string_view> attached, std::string_view& value) {
  // An attached value is taken as it stands, even when it is empty or starts with "--"; judging it
  // is left to the option's own function.
  if (attached) {
    value = *attached;
    return "";
  }
  // Only a double dash marks a forgotten value. A single dash must pass, or "--mode -1" could not
  // be written.
  if (i + 1 >= args.size() || args[i + 1].starts_with("--")) return std::string(name) + ": needs a value";
  // Moves the caller's index onto the value, so that the loop in ParseCommandLine steps past it
  // and does not take it for a FILE.
  value = args[++i];
  return "";
}

// Applies the option at args[i], taking its value along; the answer is the error message, or "".
std::string ApplyOption(std::span<const std::string> args, std::size_t& i, Options& o) {
  // Views into args[i] stay valid when TakeValue advances `i`, because they refer to the string
  // and not to the index.
  const std::string_view arg = args[i];
  // The first "=" separates, so "--dot=a=b.dot" has the value "a=b.dot". Without one, substr with
  // npos yields the whole argument as the name.
  const std::size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  // Absent and empty are kept apart: "--dot" looks to the next argument, "--dot=" does not.
  const std::optional<std::string_view> attached =
      equals == std::string_view::npos ? std::nullopt : std::optional(arg.substr(equals + 1));

  const OptionRule* rule = FindRule(name);
  if (!rule) {
    if (name.starts_with("--")) return std::string(name) + ": unknown option";
    // Shows the argument uncut, since with a single dash it may well be a file name, such as
    // "-a=b.mpg".
    return std::string(arg) + ": unknown option (a FILE whose name starts with - goes after --)";
  }
  // Tests for presence, not content, so "--info=" is refused as well.
  if (!rule->takes_value) return attached ? std::string(name) + ": takes no value" : rule->apply(o, {});
  std::string_view value;
  if (std::string wrong = TakeValue(args, i, name, attached, value); !wrong.empty()) return wrong;
  // Puts the option's name in front of the reader's message, giving for instance "--volume: 101 is
  // outside 0 to 100".
  if (std::string wrong = rule->apply(o, value); !wrong.empty()) return std::string(name) + ": " + wrong;
  return "";
}

// A lone "-" and an empty argument count as file names; the size test also keeps front() off an
// empty view. "--" does look like an option, so the caller has to handle it before looking up a
// rule.
bool LooksLikeOption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

// Starts from a fresh CommandLine, so options already read are dropped and the caller sees
// defaults beside the error.
CommandLine Refuse(std::string error) {
  CommandLine line;
  line.outcome = CommandLine::Outcome::Refused;
  line.error = std::move(error);
  return line;
}

// Pads on the right only; a text already at or over the width comes back uncut.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string CodeLines(std::span<const vod::CodeRow> codes) {
  std::string lines;
  for (const vod::CodeRow& c : codes)
    lines += "    " + Padded(std::to_string(c.code), 7) + std::string(c.meaning) + "\n";
  return lines;
}

// An unknown recipe gives "", so its section simply drops out of the help text.
std::string RecipeCodeLines(std::string_view recipe) {
  const vod::RecipeDescriptor* descriptor = vod::FindRecipeDescriptor(recipe);
  if (!descriptor) return "";
  return "  " + std::string(descriptor->name) + ", " + std::string(descriptor->builds) + ":\n" +
         CodeLines(descriptor->codes);
}

constexpr std::string_view kOptionsText =
    "usage: vodplay [options] [--] FILE\n       vodplay --check\n       vodplay --codes\n       vodplay --version\n"
    "Plays FILE through the engine's exports as the installation's host does. The engine reports the media\n"
    "finished, and stops it, one second before its end (half its length when it is shorter than two\n"
    "seconds), so the last second is not played.\n"
    "\n"
    "options:\n"
    "  --info            open FILE, print what the engine built, close; do not play\n"
    "  --mode N          MPEG output mode handed to OpenFileRm (default 1): on the card, 1 to 4 choose\n"
    "                    the recipe of an MPEG program stream; in either mode, 3 and 4 put its graph on\n"
    "                    the system clock\n"
    "  --window WxH      give the engine a host window with that client size (on a desktop, without\n"
    "                    --window or --watch, vodplay makes one of 640x480 with watch mode on)\n"
    "  --watch           watch mode on: the picture fills the host window (needs --window)\n"
    "  --volume V        volume 0 to 100 before opening\n"
    "  --track N         before playing: the engine's track code N when the file has two or more audio\n"
    "                    tracks (counted as the keys count them; --info lists the file's stream behind\n"
    "                    each code), else the channel code N: 0 both channels, 1 left, 2 right; any\n"
    "                    other number is refused\n"
    "  --seek MS         seek to MS milliseconds once playing\n"
    "  --pause MS        pause for one second when the position passes MS\n"
    "  --card            the decoder card is there: installed in the simulated world, emulated on\n"
    "                    GStreamer (its picture goes to FILE.card.png beside --picture-out FILE.png)\n"
    "  --headless        no window system and no sound device, even where there are\n"
    "  --audio-out F     write the sound played to the WAV file F, where the installation can\n"
    "  --picture-out F   write a picture of the host window halfway through to the PNG file F\n"
    "  --quiet           print errors only: no progress line, no notes, no report of the set-up\n"
    "  -v, --verbose     the engine's diagnostic channel on standard error: the kind detected and why,\n"
    "                    the recipe, each failed step with its HRESULT, what a decoder refused, pipeline\n"
    "                    errors (as VODENGINE_LOG=stderr; VODENGINE_LOG=FILE writes to FILE instead)\n"
    "  --check           list the classes the recipes use, whether this machine can create each, and\n"
    "                    which recipe of which media kind and mode can be built here (no FILE); exits 1\n"
    "                    when a media kind cannot play in the mode this machine runs in\n"
    "  --codes           print every result code of every recipe with its meaning, in Markdown (no FILE)\n"
    "  --json            print what --info prints as one JSON object (implies --info)\n"
    "  --dot F.dot       write the built graph as Graphviz DOT to F.dot (implies --info)\n"
    "  --png, --svg      with --dot, render F.dot to F.png or F.svg where Graphviz's dot is installed\n"
    "  --version         print vodplay's and the engine's version and the installation in use (no FILE)\n"
    "  -h, --help        this text\n"
    "  --                the next argument is FILE, even when it starts with -\n"
    "\n";

// Ends on a heading, because UsageText appends the tables of result codes directly after it.
constexpr std::string_view kStatusText =
    "\n"
    "exit status:\n"
    "  0    played to the end (with --info: the file opened)\n"
    "  1    FILE cannot be played: it cannot be read, the engine refused it (InitDriverRm failed, or\n"
    "       OpenFileRm gave a negative result), or its graph plays nothing; or an output cannot be\n"
    "       written, or would overwrite FILE or another input\n"
    "  2    bad command line, a --track code the file does not have among them\n"
    "  3    playback stopped before the end (quit key, the window closed, or stopped and left idle)\n"
    "  130  interrupted by SIGINT (Ctrl-C); 143 by SIGTERM\n"
    "\n"
    "InitDriverRm: 0 card mode, 1 soft mode, -1 COM could not be initialised\n"
    "\n"
    "OpenFileRm results (each recipe has codes of its own; vodplay --codes lists them all):\n";

}  // namespace

// The first decisive argument wins: "--help --bogus" asks for help, "--bogus --help" is refused.
CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine line;
  std::vector<std::string> files;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Testing options_ended first makes everything after "--" a file name, a second "--" included.
    if (options_ended || !LooksLikeOption(arg)) {
      // Collected rather than judged at once, so a wrong option further on is reported before a
      // surplus FILE.
      files.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (IsHelp(arg)) {
      line.outcome = CommandLine::Outcome::Help;
      return line;
    } else if (std::string wrong = ApplyOption(args, i, line.options); !wrong.empty()) {
      return Refuse(std::move(wrong));
    }
  }
  // Checked after the loop so that "--svg --dot g.dot" works in either order.
  if (!line.options.render_as.empty() && line.options.dot_file.empty())
    return Refuse("--" + line.options.render_as + ": renders the --dot file, and no --dot was given");
  // These run without a FILE, so the outcome is Run with `file` empty; callers must look at the
  // three flags before using it. When several are given, the message names the first in the order
  // check, codes, version.
  if (line.options.check || line.options.codes || line.options.version) {
    const char* option = line.options.check ? "--check" : line.options.codes ? "--codes" : "--version";
    if (!files.empty()) return Refuse(std::string(option) + " takes no FILE: " + Quoted(files.front()) + " given");
    return line;
  }
  if (files.empty()) return Refuse("no FILE given");
  if (files.size() > 1)
    return Refuse("one FILE at a time: " + Quoted(files[0]) + " and " + Quoted(files[1]) + " given");
  line.options.file = files.front();
  return line;
}

// "graph.dot" with "svg" gives "graph.svg"; replace_extension supplies the dot and changes only
// the last extension, so "a.b.dot" becomes "a.b.svg". ParseCommandLine has made sure that dot_file
// is set whenever render_as is.
std::string Options::DrawingFile() const {
  if (render_as.empty()) return "";
  return std::filesystem::path(dot_file).replace_extension(render_as).string();
}

std::string UsageText() {
  std::string text = std::string(kOptionsText) + KeyHelp() + std::string(kStatusText);
  text += "  in every recipe that gives them:\n" + CodeLines(SharedOpenCodes());
  // Only these three recipes are spelled out, by the names FindRecipeDescriptor knows; --codes is
  // there for the full list.
  for (std::string_view recipe : {"BuildMpegSoft", "BuildMp3Soft", "BuildWavSoft"}) text += RecipeCodeLines(recipe);
  return text;
}

}  // namespace vodplay
