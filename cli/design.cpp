/*
 * Looks up a design command by its first word, runs it and turns the outcome into an exit status:
 * 0 for a written answer, 1 for a failure of output, files or memory, 2 for a request refused
 * before output began. The remaining words are parsed against the command's options, and the
 * command writes into an AnswerBuffer that passes blocks on to the caller's stream. Whether that
 * buffer has started decides between a plain refusal and an answer reported as incomplete.
 * Warnings gather during the run and are told after the answer is flushed.
 */
#include "cli/design.hpp"

#include <array>
#include <memory>
#include <new>
#include <streambuf>
#include <string>

#include "cli/command.hpp"

namespace design::cli {

namespace {

const std::array<const Command*, 4> commands{&designCommand(), &checkCommand(), &bandsCommand(), &equaliserCommand()};

const Command* findCommand(std::string_view name) {
  for (const Command* c : commands)
    if (c->name == name) return c;
  return nullptr;
}

// Standard output as a command writes its answer: in blocks, with a note of
// whether any of it has gone out, so that a failure after that is told as an
// answer cut short rather than as one refused.
class AnswerBuffer : public std::streambuf {
 public:
  explicit AnswerBuffer(std::ostream& target) : target_(target) { setp(block_.data(), block_.data() + block_.size()); }
  // Characters still waiting in the block count as well, because cutShort flushes them before it
  // reports.
  bool started() const { return handedOn_ || pptr() != pbase(); }

 protected:
  // The block is full when a character arrives here, so it must be emptied before that character
  // can be stored at its start.
  int_type overflow(int_type c) override {
    if (!handOn()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return handOn() && target_.flush() ? 0 : -1; }

 private:
  // The mark is set even if the write fails, since part of the block may have reached the target
  // by then.
  bool handOn() {
    if (pptr() != pbase()) {
      target_.write(pbase(), pptr() - pbase());
      handedOn_ = true;
      setp(block_.data(), block_.data() + block_.size());
    }
    return static_cast<bool>(target_);
  }
  std::ostream& target_;
  std::array<char, 1 << 16> block_{};
  bool handedOn_ = false;
};

}  // namespace

bool isDesignCommand(std::string_view word) { return findCommand(word) != nullptr; }

std::string commandSummary() {
  std::string text = "Design commands (plain text, CSV or JSON on standard output):\n";
  for (const Command* c : commands) {
    // The summaries line up because names are padded to 8 columns: design gets 2 spaces. A name
    // must not be longer than 8, or the unsigned subtraction wraps round.
    text += "  gyrator " + std::string(c->name) + std::string(8 - c->name.size(), ' ') + std::string(c->summary) + "\n";
  }
  text += "See 'gyrator COMMAND --help' for each.\n";
  return text;
}

std::span<const Option> designCommandOptions(std::string_view name) {
  const Command* command = findCommand(name);
  return command == nullptr ? std::span<const Option>() : command->options();
}

int runDesignCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, World& world) {
  std::vector<std::string> refused;
  return runDesignCommand(args, out, err, world, refused);
}

int runDesignCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, World& world,
                     std::vector<std::string>& refused) {
  refused.clear();
  const Command* command = args.empty() ? nullptr : findCommand(args.front());
  if (command == nullptr) {
    err << "gyrator: unknown command\n";
    return 2;
  }
  const std::string name = "gyrator " + std::string(command->name);
  Warnings warnings;
  const auto tellWarnings = [&] {
    for (const std::string& warning : warnings) err << name << ": warning: " << warning << "\n";
  };
  // Each command checks everything that can be refused before it writes its
  // first line, and then writes as it goes, in bounded memory.
  auto buffer = std::make_unique<AnswerBuffer>(out);
  std::ostream answer(buffer.get());
  const auto cutShort = [&](const std::string& what) {
    answer.flush();
    tellWarnings();
    err << name << ": " << what << "; the answer on standard output is incomplete\n";
    return 1;
  };
  try {
    const Arguments arguments(args.subspan(1), command->options());
    if (arguments.has("help")) {
      answer << helpText(*command);
    } else {
      command->run(arguments, answer, warnings, world);
    }
    answer.flush();
    tellWarnings();
    // Both streams are tested: answer fails when sync returns -1, and out holds the state of the
    // real target.
    if (answer && out) return 0;
    err << name << ": cannot write to standard output\n";
    return 1;
  } catch (const FileError& e) {
    tellWarnings();
    err << name << ": " << e.what() << "\n";
    return 1;
  } catch (const InputError& e) {
    if (buffer->started()) return cutShort(e.what());
    refused = e.options();
    tellWarnings();
    err << name << ": " << e.what() << "\nTry '" << name << " --help' for more information.\n";
    return 2;
  } catch (const std::bad_alloc&) {
    if (buffer->started()) return cutShort("out of memory");
    tellWarnings();
    err << name << ": out of memory\n";
    return 1;
  }
}

}  // namespace design::cli
