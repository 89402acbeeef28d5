#include "cli/options.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace design::cli {

namespace {

constexpr std::size_t lastColumn = 79;  // every line of --help under 80 columns
constexpr std::string_view noBreakSpace = "\u00a0";

// Columns of UTF-8 text: its characters, not its bytes.
std::size_t columnsOf(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string withBlanks(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at).starts_with(noBreakSpace)) {
      plain += ' ';
      at += noBreakSpace.size();
    } else {
      plain += text[at++];
    }
  }
  return plain;
}

// The help of the entry that begins with `first`, with its default.
std::string entryHelp(const Option& first) {
  if (first.fallback.empty()) return first.help;
  return first.help + " (default" + std::string(noBreakSpace) + std::string(first.fallback) + ")";
}

// The words of `help` in lines of at most `room` columns; a word longer
// than that on a line of its own.
std::vector<std::string> filled(std::string_view help, std::size_t room) {
  std::vector<std::string> lines{""};
  for (std::size_t start = 0; start <= help.size();) {
    const std::size_t blank = std::min(help.find(' ', start), help.size());
    const std::string word = withBlanks(help.substr(start, blank - start));
    std::string& line = lines.back();
    if (line.empty()) {
      line = word;
    } else if (columnsOf(line) + 1 + columnsOf(word) <= room) {
      line += " " + word;
    } else {
      lines.push_back(word);
    }
    start = blank + 1;
  }
  return lines;
}

// "-f, --freq F", "--r1 R", "--colors=WHEN"
std::string label(const Option& option, char joiner) {
  std::string text = option.letter != 0 ? std::string{'-', option.letter, ',', ' '} : std::string();
  text += "--" + std::string(option.name);
  if (option.takesValue()) text += joiner + std::string(option.value);
  return text;
}

// The options told together, their help beside them from the column, or
// below them where they reach it.
std::string entryText(std::span<const Option> entry, const HelpLayout& layout) {
  std::string text = entry.front().letter != 0 ? "  " : "      ";  // long names in one column
  for (std::size_t i = 0; i < entry.size(); ++i) text += (i > 0 ? ", " : "") + label(entry[i], layout.joiner);
  const std::vector<std::string> lines = filled(entryHelp(entry.front()), lastColumn - layout.column);
  const std::string indent(layout.column, ' ');
  std::size_t next = 0;
  if (columnsOf(text) + 2 <= layout.column) {
    text += std::string(layout.column - columnsOf(text), ' ') + lines[next++];
  }
  text += "\n";
  for (; next < lines.size(); ++next) text += indent + lines[next] + "\n";
  return text;
}

// Where the entry that begins at `first` ends: after the options told with it.
std::size_t entryEnd(std::span<const Option> options, std::size_t first) {
  std::size_t end = first + 1;
  while (end < options.size() && options[end].help.empty()) ++end;
  return end;
}

const Option* findLetter(std::span<const Option> options, char letter) {
  const auto it = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.letter == letter; });
  return it == options.end() ? nullptr : &*it;
}

bool isOperand(std::string_view arg) {
  // A negative number is an operand, refused where it is read.
  return arg == "-" || !arg.starts_with('-') || (arg.size() > 1 && (arg[1] == '.' || (arg[1] >= '0' && arg[1] <= '9')));
}

// An option's word, and its value where it is attached ("--freq=1k", "-f1k").
Word optionWord(std::string_view arg, std::span<const Option> options) {
  Word word{Word::Kind::option, 0, arg, nullptr, "", ""};
  std::optional<std::string_view> attached;
  if (arg.starts_with("--")) {
    const std::size_t equals = arg.find('=');
    word.spelled = std::string(arg.substr(0, equals));
    word.option = findOption(options, word.spelled.substr(2));
    if (equals != std::string_view::npos) attached = arg.substr(equals + 1);
  } else {
    word.spelled = std::string(arg.substr(0, 2));
    word.option = findLetter(options, arg[1]);
    if (arg.size() > 2) attached = arg.substr(2);
  }
  if (word.option == nullptr) {
    word.kind = Word::Kind::unknown;
  } else if (attached) {
    word.kind = word.option->takesValue() ? Word::Kind::option : Word::Kind::valueUnwanted;
    word.value = std::string(*attached);
  } else if (word.option->takesValue()) {
    word.kind = Word::Kind::valueMissing;  // until the next argument gives it
  }
  return word;
}

}  // namespace

std::vector<Option> joined(std::initializer_list<std::vector<Option>> groups) {
  std::vector<Option> options;
  for (const std::vector<Option>& group : groups) options.insert(options.end(), group.begin(), group.end());
  return options;
}

std::vector<Option> headed(std::string_view heading, std::vector<Option> group) {
  group.front().heading = heading;
  return group;
}

std::string optionsHelp(std::span<const Option> options, const HelpLayout& layout) {
  std::string text;
  for (std::size_t first = 0; first < options.size();) {
    const std::size_t end = entryEnd(options, first);
    if (!options[first].heading.empty()) text += (first > 0 ? "\n" : "") + std::string(options[first].heading) + "\n";
    text += entryText(options.subspan(first, end - first), layout);
    first = end;
  }
  return text;
}

std::string optionHelp(std::span<const Option> options, std::size_t i) {
  std::size_t first = i;
  while (first > 0 && options[first].help.empty()) --first;
  return withBlanks(entryHelp(options[first]));
}

const Option* findOption(std::span<const Option> options, std::string_view name) {
  const auto it = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == name; });
  return it == options.end() ? nullptr : &*it;
}

std::vector<Word> readWords(std::span<const std::string_view> args, std::span<const Option> options) {
  std::vector<Word> words;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || isOperand(arg)) {
      words.push_back(Word{Word::Kind::operand, i, arg, nullptr, "", ""});
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      words.push_back(Word{Word::Kind::optionsEnd, i, arg, nullptr, "", ""});
      continue;
    }
    Word word = optionWord(arg, options);
    word.at = i;
    if (word.kind == Word::Kind::valueMissing && i + 1 < args.size()) {
      word.kind = Word::Kind::option;
      word.value = std::string(args[++i]);
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace design::cli
