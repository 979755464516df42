// The music composer: turns a text score into an HSC-Tracker module.
//
//   vux_compose SCORE.txt OUT.hsc
//
// The score is line oriented; `#` at the start of a word begins a comment.
//
//   bar 16                       rows per bar, checked wherever a voice line has a `|`
//   voice NAME CH [CH ...]       a named voice on one or more of the nine channels
//   define NAME TOKENS...        a phrase, used in a voice line as $NAME
//   instrument SLOT NAME         an instrument (slot 0..127); at the song's start
//     mod KEY=VALUE...           channel c plays slot c. Operator keys: am vib sus ksr mult
//     car KEY=VALUE...           ksl tl ar dr sl rr wave (the chip's register fields)
//     fb=N con=fm|add fine=N     feedback, connection, fine tune added to the F-number
//   end
//   pattern NAME [rows=N]        a pattern (64 rows unless shorter: a break ends it)
//     VOICE: TOKENS...           lines of a voice add up; each must fill the pattern
//   end
//   order NAME...                the order list (may be given over several lines)
//   loop N                       after the last position, jump to position N
//
// Tokens, one row each unless given a length with `:N`:
//   C4 F#3 Bb2                   a note (C4 is middle C); chords on a voice of several
//   A3+C4+E4                     channels give one note per channel
//   .                            nothing new: the note goes on sounding
//   ^                            key off
//   @NAME or @SLOT               load an instrument (keys the channel off)
//   |                            bar line (checked)
//   [ TOKENS ]*N                 repeat
//   $NAME  $NAME+N  $NAME-N      a defined phrase, as written or moved N semitones
// A token may carry one effect after a slash: /vN (level: N x 3 dB of attenuation, N 0..15),
// /upN /dnN (F-number slide per row), /fbN (feedback), /carN /modN (operator level), /xHH (raw).
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 9;
constexpr int kRows = 64;
constexpr int kSlots = 128;
constexpr int kOrders = 51;
constexpr int kMaxPatterns = 50;
constexpr double kTickHz = 1193182.0 / 65536.0;

struct Error {
  std::string what;
};

[[noreturn]] void fail(int line, const std::string& what) {
  throw Error{line > 0 ? "line " + std::to_string(line) + ": " + what : what};
}

struct Op {
  int am = 0, vib = 0, sus = 1, ksr = 0, mult = 1, ksl = 0, tl = 0, ar = 15, dr = 0, sl = 0, rr = 0,
      wave = 0;
};

struct Instrument {
  bool defined = false;
  std::string name;
  Op mod, car;
  int fb = 0, con = 0, fine = 0;
};

struct Cell {
  uint8_t note = 0, effect = 0;
  bool has_effect = false;
};

struct Pattern {
  std::string name;
  int rows = kRows;
  std::array<std::array<Cell, kChannels>, kRows> cells{};
};

struct Voice {
  std::vector<int> channels;
};

struct Song {
  int bar = 16;
  std::map<std::string, Voice> voices;
  std::map<std::string, std::vector<std::string>> defines;
  std::array<Instrument, kSlots> instruments{};
  std::vector<Pattern> patterns;
  std::vector<std::string> order;
  int order_line = 0;
  std::optional<int> loop;
};

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string spaced;
  for (char c : line) {
    if (c == '[') {
      spaced += " [ ";
    } else if (c == ']') {
      spaced += " ]";
    } else {
      spaced += c;
    }
  }
  std::istringstream in(spaced);
  std::string w;
  while (in >> w) {
    if (w[0] == '#') break;
    out.push_back(w);
  }
  return out;
}

int number(int line, const std::string& s, int lo, int hi, const std::string& what) {
  size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(s, &used, 0);
  } catch (...) {
    fail(line, "bad number for " + what + ": '" + s + "'");
  }
  if (used != s.size()) fail(line, "bad number for " + what + ": '" + s + "'");
  if (v < lo || v > hi) {
    fail(line, what + " must be " + std::to_string(lo) + ".." + std::to_string(hi) + ", not " + s);
  }
  return v;
}

// The parts of `s` between its `sep`s: one part when there is none.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// A note name to the module's note byte (MIDI number - 12: 1 is C#0, 96 is C8).
std::optional<uint8_t> note_byte(const std::string& s) {
  static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') return std::nullopt;
  int semi = kSemitone[s[0] - 'A'];
  size_t i = 1;
  if (s[i] == '#') {
    ++semi;
    ++i;
  } else if (s[i] == 'b') {
    --semi;
    ++i;
  }
  if (i >= s.size() || s.find_first_not_of("0123456789", i) != std::string::npos) {
    return std::nullopt;
  }
  const int octave = std::stoi(s.substr(i));
  const int midi = 12 * (octave + 1) + semi;
  const int b = midi - 12;
  if (b < 1 || b > 96) return std::nullopt;
  return static_cast<uint8_t>(b);
}

uint8_t effect_byte(int line, const std::string& e) {
  struct Named {
    const char* prefix;
    uint8_t base;
    int lo, hi;
  };
  static constexpr Named kNamed[] = {
      {"car", 0xA0, 0, 15}, {"mod", 0xB0, 0, 15}, {"up", 0x10, 1, 15},
      {"dn", 0x20, 1, 15},  {"fb", 0x60, 0, 7},   {"v", 0xC0, 0, 15},
  };
  if (e.size() > 1 && e[0] == 'x') {
    return static_cast<uint8_t>(number(line, "0x" + e.substr(1), 0, 255, "raw effect"));
  }
  for (const Named& n : kNamed) {
    const std::string p = n.prefix;
    if (e.rfind(p, 0) == 0 && e.size() > p.size() &&
        e.find_first_not_of("0123456789", p.size()) == std::string::npos) {
      return static_cast<uint8_t>(n.base + number(line, e.substr(p.size()), n.lo, n.hi, e));
    }
  }
  fail(line, "unknown effect '/" + e + "'");
}

int slot_of(const Song& song, int line, const std::string& name) {
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
    return number(line, name, 0, kSlots - 1, "instrument slot");
  }
  for (int i = 0; i < kSlots; ++i) {
    if (song.instruments[i].defined && song.instruments[i].name == name) return i;
  }
  fail(line, "no instrument named '" + name + "'");
}

// A token with its notes moved by `shift` semitones (spelt with sharps); others unchanged.
std::string transpose(int line, const std::string& tok, int shift) {
  if (shift == 0 || tok.empty() || tok[0] < 'A' || tok[0] > 'G') return tok;
  static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
  const size_t cut = tok.find_first_of(":/");
  const std::string head = tok.substr(0, cut);
  std::string moved;
  for (const std::string& n : split(head, '+')) {
    const auto b = note_byte(n);
    if (!b) fail(line, "not a note: '" + n + "'");
    const int midi = *b + 12 + shift;
    if (midi - 12 < 1 || midi - 12 > 96) fail(line, "'" + n + "' moved out of range");
    if (!moved.empty()) moved += "+";
    moved += kNames[midi % 12] + std::to_string(midi / 12 - 1);
  }
  return moved + (cut == std::string::npos ? "" : tok.substr(cut));
}

// Expands repeats and phrases into plain tokens.
void expand(const Song& song, int line, const std::vector<std::string>& in, size_t& pos,
            std::vector<std::string>& out, int depth, bool in_group) {
  if (depth > 16) fail(line, "phrases nest too deep");
  while (pos < in.size()) {
    const std::string& w = in[pos++];
    if (w == "[") {
      std::vector<std::string> group;
      expand(song, line, in, pos, group, depth + 1, true);
      const std::string& close = in[pos - 1];
      int times = 1;
      if (close.size() > 1) {
        if (close[1] != '*') fail(line, "expected ]*N, not '" + close + "'");
        times = number(line, close.substr(2), 1, 64, "repeat count");
      }
      for (int t = 0; t < times; ++t) out.insert(out.end(), group.begin(), group.end());
    } else if (w[0] == ']') {
      if (!in_group) fail(line, "']' without '['");
      return;
    } else if (w[0] == '$') {
      // $NAME, or $NAME+N / $NAME-N: the phrase moved up or down N semitones.
      const size_t sign = w.find_first_of("+-");
      const std::string name = w.substr(1, sign == std::string::npos ? sign : sign - 1);
      const int shift =
          sign == std::string::npos ? 0 : number(line, w.substr(sign), -48, 48, "transposition");
      const auto it = song.defines.find(name);
      if (it == song.defines.end()) fail(line, "no phrase named '" + name + "'");
      size_t p = 0;
      std::vector<std::string> phrase;
      expand(song, line, it->second, p, phrase, depth + 1, false);
      for (const std::string& t : phrase) out.push_back(transpose(line, t, shift));
    } else {
      out.push_back(w);
    }
  }
  if (in_group) fail(line, "'[' without ']'");
}

// Writes one voice line's tokens into the pattern from row `row` on.
void place(Song& song, Pattern& pat, const Voice& voice, int line, const std::string& vname,
           const std::vector<std::string>& tokens, int& row) {
  for (const std::string& tok : tokens) {
    if (tok == "|") {
      if (row % song.bar != 0) {
        fail(line, vname + ": bar line at row " + std::to_string(row) + ", not on a bar");
      }
      continue;
    }
    // head, then :length and /effect in any order
    const size_t cut = tok.find_first_of(":/");
    const std::string head = tok.substr(0, cut);
    int length = 1;
    std::optional<uint8_t> effect;
    size_t i = cut;
    while (i != std::string::npos) {
      const size_t next = tok.find_first_of(":/", i + 1);
      const std::string arg =
          tok.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
      if (tok[i] == ':') {
        length = number(line, arg, 1, kRows, "length");
      } else {
        if (effect) fail(line, "one effect per row: '" + tok + "'");
        effect = effect_byte(line, arg);
      }
      i = next;
    }
    if (row + length > pat.rows) {
      fail(line, vname + ": '" + tok + "' runs past the end of pattern " + pat.name);
    }
    std::vector<Cell> cells(voice.channels.size());
    if (head == ".") {
    } else if (head == "^") {
      for (Cell& c : cells) c.note = 0x7F;
    } else if (head[0] == '@') {
      const int slot = slot_of(song, line, head.substr(1));
      for (Cell& c : cells) {
        c.note = 0x80;
        c.effect = static_cast<uint8_t>(slot);
        c.has_effect = true;
      }
      if (effect) fail(line, "an instrument load carries no effect: '" + tok + "'");
    } else {
      std::vector<uint8_t> notes;
      for (const std::string& n : split(head, '+')) {
        const auto b = note_byte(n);
        if (!b) fail(line, "not a note: '" + n + "' (C#0..C8)");
        notes.push_back(*b);
      }
      if (notes.size() != cells.size()) {
        fail(line, vname + " has " + std::to_string(cells.size()) + " channel(s); '" + head +
                       "' gives " + std::to_string(notes.size()) + " note(s)");
      }
      for (size_t k = 0; k < cells.size(); ++k) cells[k].note = notes[k];
    }
    if (effect) {
      for (Cell& c : cells) {
        c.effect = *effect;
        c.has_effect = true;
      }
    }
    for (size_t k = 0; k < cells.size(); ++k) pat.cells[row][voice.channels[k]] = cells[k];
    row += length;
  }
}

void set_op(Op& op, int line, const std::string& kv) {
  const size_t eq = kv.find('=');
  if (eq == std::string::npos) fail(line, "expected KEY=VALUE, not '" + kv + "'");
  const std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
  struct Field {
    const char* key;
    int Op::*field;
    int hi;
  };
  static constexpr Field kFields[] = {
      {"am", &Op::am, 1},      {"vib", &Op::vib, 1}, {"sus", &Op::sus, 1}, {"ksr", &Op::ksr, 1},
      {"mult", &Op::mult, 15}, {"ksl", &Op::ksl, 3}, {"tl", &Op::tl, 63},  {"ar", &Op::ar, 15},
      {"dr", &Op::dr, 15},     {"sl", &Op::sl, 15},  {"rr", &Op::rr, 15},  {"wave", &Op::wave, 3},
  };
  for (const Field& f : kFields) {
    if (k == f.key) {
      op.*f.field = number(line, v, 0, f.hi, k);
      return;
    }
  }
  fail(line, "unknown operator field '" + k + "'");
}

Song parse(std::istream& in) {
  Song song;
  std::string text;
  int line = 0;
  Instrument* inst = nullptr;
  Pattern* pat = nullptr;
  std::map<std::string, int> rows_done;  // per voice, in the current pattern
  std::map<std::string, int> voice_line;
  auto finish_pattern = [&](int at) {
    for (const auto& [name, rows] : rows_done) {
      if (rows != pat->rows) {
        fail(voice_line[name], name + " fills " + std::to_string(rows) + " of the " +
                                   std::to_string(pat->rows) + " rows of pattern " + pat->name);
      }
    }
    if (pat->rows < kRows) {
      // A shorter pattern ends with a break on its last row, in a cell with no effect.
      bool placed = false;
      for (Cell& c : pat->cells[pat->rows - 1]) {
        if (!c.has_effect) {
          c.effect = 0x01;
          c.has_effect = true;
          placed = true;
          break;
        }
      }
      if (!placed) fail(at, "no free cell on the last row of " + pat->name + " for its break");
    }
    pat = nullptr;
    rows_done.clear();
  };
  while (std::getline(in, text)) {
    ++line;
    // Continuation lines end in a backslash.
    while (!text.empty() && text.back() == '\\') {
      text.pop_back();
      std::string more;
      if (!std::getline(in, more)) break;
      ++line;
      text += " " + more;
    }
    const std::vector<std::string> w = words(text);
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key == "end") {
      if (inst) {
        inst = nullptr;
      } else if (pat) {
        finish_pattern(line);
      } else {
        fail(line, "'end' outside an instrument or a pattern");
      }
      continue;
    }
    if (inst) {
      if (key == "mod" || key == "car") {
        for (size_t i = 1; i < w.size(); ++i)
          set_op(key == "mod" ? inst->mod : inst->car, line, w[i]);
        continue;
      }
      for (const std::string& kv : w) {
        const size_t eq = kv.find('=');
        const std::string k = kv.substr(0, eq);
        const std::string v = eq == std::string::npos ? "" : kv.substr(eq + 1);
        if (k == "fb") {
          inst->fb = number(line, v, 0, 7, "fb");
        } else if (k == "con") {
          if (v != "fm" && v != "add") fail(line, "con is fm or add");
          inst->con = v == "add" ? 1 : 0;
        } else if (k == "fine") {
          inst->fine = number(line, v, 0, 15, "fine");
        } else {
          fail(line, "unknown instrument setting '" + kv + "'");
        }
      }
      continue;
    }
    if (pat) {
      if (key.back() != ':') fail(line, "expected VOICE: in pattern " + pat->name);
      const std::string vname = key.substr(0, key.size() - 1);
      const auto v = song.voices.find(vname);
      if (v == song.voices.end()) fail(line, "no voice named '" + vname + "'");
      std::vector<std::string> raw(w.begin() + 1, w.end()), tokens;
      size_t pos = 0;
      expand(song, line, raw, pos, tokens, 0, false);
      int& row = rows_done[vname];
      voice_line[vname] = line;
      place(song, *pat, v->second, line, vname, tokens, row);
      continue;
    }
    if (key == "bar" && w.size() == 2) {
      song.bar = number(line, w[1], 1, kRows, "bar");
    } else if (key == "voice" && w.size() >= 3) {
      Voice v;
      for (size_t i = 2; i < w.size(); ++i) {
        const int ch = number(line, w[i], 0, kChannels - 1, "channel");
        for (const auto& [other, ov] : song.voices) {
          for (int c : ov.channels) {
            if (c == ch) fail(line, "channel " + w[i] + " already belongs to " + other);
          }
        }
        v.channels.push_back(ch);
      }
      song.voices[w[1]] = v;
    } else if (key == "define" && w.size() >= 2) {
      song.defines[w[1]] = std::vector<std::string>(w.begin() + 2, w.end());
    } else if (key == "instrument" && w.size() == 3) {
      const int slot = number(line, w[1], 0, kSlots - 1, "instrument slot");
      if (song.instruments[slot].defined) fail(line, "slot " + w[1] + " defined twice");
      inst = &song.instruments[slot];
      inst->defined = true;
      inst->name = w[2];
    } else if (key == "pattern" && (w.size() == 2 || w.size() == 3)) {
      for (const Pattern& p : song.patterns) {
        if (p.name == w[1]) fail(line, "pattern " + w[1] + " defined twice");
      }
      if (song.patterns.size() == kMaxPatterns) fail(line, "more than 50 patterns");
      song.patterns.push_back(Pattern{});
      pat = &song.patterns.back();
      pat->name = w[1];
      if (w.size() == 3) {
        if (w[2].rfind("rows=", 0) != 0) fail(line, "expected rows=N");
        pat->rows = number(line, w[2].substr(5), 1, kRows, "rows");
      }
    } else if (key == "order") {
      song.order.insert(song.order.end(), w.begin() + 1, w.end());
      song.order_line = line;
    } else if (key == "loop" && w.size() == 2) {
      song.loop = number(line, w[1], 0, kOrders - 2, "loop position");
    } else {
      fail(line, "cannot read '" + text + "'");
    }
  }
  if (inst || pat) fail(line, "missing 'end' at the end of the score");
  return song;
}

uint8_t op20(const Op& o) {
  return static_cast<uint8_t>(o.am << 7 | o.vib << 6 | o.sus << 5 | o.ksr << 4 | o.mult);
}
// The player swaps bit 7 of the level bytes with bit 6 as it loads them; storing the value so
// transformed gives the chip the value meant.
uint8_t op40(const Op& o) {
  const int v = o.ksl << 6 | o.tl;
  return static_cast<uint8_t>(v ^ ((v & 0x40) << 1));
}
uint8_t op60(const Op& o) {
  return static_cast<uint8_t>(o.ar << 4 | o.dr);
}
uint8_t op80(const Op& o) {
  return static_cast<uint8_t>(o.sl << 4 | o.rr);
}

std::vector<uint8_t> build(const Song& song) {
  if (song.patterns.empty()) fail(0, "no patterns");
  if (song.order.empty()) fail(0, "no order list");
  std::vector<int> positions;
  for (const std::string& name : song.order) {
    int found = -1;
    for (size_t i = 0; i < song.patterns.size(); ++i) {
      if (song.patterns[i].name == name) found = static_cast<int>(i);
    }
    if (found < 0) fail(song.order_line, "order: no pattern named '" + name + "'");
    positions.push_back(found);
  }
  const size_t ends = positions.size() + (song.loop ? 1 : 0);
  if (ends > kOrders - 1) fail(song.order_line, "the order list holds at most 50 positions");
  if (song.loop && *song.loop >= static_cast<int>(positions.size())) {
    fail(song.order_line, "loop position past the end of the order list");
  }
  // The player's loader takes a jump to a position at or past the pattern count for the song's
  // end, which restarts at position 0 instead.
  if (song.loop && *song.loop >= static_cast<int>(song.patterns.size())) {
    fail(song.order_line, "loop " + std::to_string(*song.loop) + " needs more than " +
                              std::to_string(*song.loop) + " patterns");
  }

  std::vector<uint8_t> out;
  for (const Instrument& in : song.instruments) {
    const uint8_t b[12] = {op20(in.car),
                           op20(in.mod),
                           op40(in.car),
                           op40(in.mod),
                           op60(in.car),
                           op60(in.mod),
                           op80(in.car),
                           op80(in.mod),
                           static_cast<uint8_t>(in.fb << 1 | in.con),
                           static_cast<uint8_t>(in.car.wave),
                           static_cast<uint8_t>(in.mod.wave),
                           static_cast<uint8_t>(in.fine << 4)};
    out.insert(out.end(), b, b + 12);
  }
  std::array<uint8_t, kOrders> orders;
  orders.fill(0xFF);
  for (size_t i = 0; i < positions.size(); ++i) orders[i] = static_cast<uint8_t>(positions[i]);
  if (song.loop) orders[positions.size()] = static_cast<uint8_t>(0x80 | *song.loop);
  out.insert(out.end(), orders.begin(), orders.end());
  for (const Pattern& p : song.patterns) {
    for (const auto& row : p.cells) {
      for (const Cell& c : row) {
        out.push_back(c.note);
        out.push_back(c.effect);
      }
    }
  }
  return out;
}

// Walks the song once, as the player will, for its length and for notes played on channels
// whose instrument was never defined.
double check_and_time(const Song& song) {
  std::array<int, kChannels> slot{};
  for (int c = 0; c < kChannels; ++c) slot[c] = c;
  int speed = 2;
  long ticks = 0;
  for (const std::string& name : song.order) {
    const Pattern* p = nullptr;
    for (const Pattern& q : song.patterns) {
      if (q.name == name) p = &q;
    }
    for (int r = 0; r < p->rows; ++r) {
      for (int c = 0; c < kChannels; ++c) {
        const Cell& cell = p->cells[r][c];
        if (cell.note & 0x80) {
          slot[c] = cell.effect;
          if (!song.instruments[cell.effect].defined) {
            fail(0, "pattern " + p->name + " loads undefined slot " + std::to_string(cell.effect));
          }
        } else if (cell.note && cell.note != 0x7F && !song.instruments[slot[c]].defined) {
          fail(0, "pattern " + p->name + " row " + std::to_string(r) + " channel " +
                      std::to_string(c) + " plays with undefined slot " + std::to_string(slot[c]));
        }
        if (!(cell.note & 0x80) && (cell.effect & 0xF0) == 0xF0) speed = (cell.effect & 0x0F) + 1;
      }
      ticks += speed;
    }
  }
  return static_cast<double>(ticks) / kTickHz;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vux_compose SCORE OUT.hsc\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "vux_compose: cannot read %s\n", argv[1]);
    return 1;
  }
  try {
    const Song song = parse(in);
    const std::vector<uint8_t> bytes = build(song);
    const double seconds = check_and_time(song);
    int instruments = 0;
    for (const Instrument& i : song.instruments) instruments += i.defined ? 1 : 0;
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "vux_compose: cannot write %s\n", argv[2]);
      std::remove(argv[2]);
      return 1;
    }
    std::printf("%s: %zu bytes, %zu patterns, %zu positions, %d instruments, %.1f s to the loop\n",
                argv[2], bytes.size(), song.patterns.size(), song.order.size(), instruments,
                seconds);
  } catch (const Error& e) {
    std::fprintf(stderr, "vux_compose: %s: %s\n", argv[1], e.what.c_str());
    return 1;
  }
  return 0;
}
