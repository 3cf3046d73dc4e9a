// The example sessions of the README and the manual, as a user would see them. The program on a
// terminal, typed at where a session shows names after the prompts, must draw exactly the screen
// it shows. The README's session is its first console block, run command by command: the first
// is the dialogue, and each other runs in the shell, with `quillmark` the program under test, and
// must print exactly the lines the README gives it. The manual's is its first example (.EX).

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "cases.hpp"
#include "process.hpp"

namespace quillmark_test {

// A document whose example session is checked, and how to take its screen from it.
struct SessionCase {
    const char* name;
    std::string (*screen)();
    const char* document;
};

namespace {

// One `$ ` line of a console block and the lines shown after it, each with its line feed.
struct Command {
    std::string line;
    std::string shown;
};

// The lines of a document's first block that opens with the line `open` and closes with `close`.
std::vector<std::string> first_block(const char* document, std::string_view open,
                                     std::string_view close)
{
    std::ifstream file(document);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        if (!inside) {
            inside = line == open;
        } else if (line == close) {
            break;
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<Command> readme_session()
{
    std::vector<Command> session;
    for (const std::string& line : first_block(QUILLMARK_TEST_README, "```console", "```")) {
        if (line.starts_with("$ ")) {
            session.push_back({line.substr(2), ""});
        } else if (!session.empty()) {
            session.back().shown += line + "\n";
        }
    }
    return session;
}

// The screen of the README's dialogue: what its first command shows.
std::string readme_screen()
{
    const std::vector<Command> session = readme_session();
    if (session.empty() || session.front().line != "quillmark") {
        return "";
    }
    return session.front().shown;
}

// The screen of the manual's first example, its roff escapes taken as man shows them: "\&" is
// nothing, "\e" a backslash and "\-" a minus; any other would show the manual wrong here.
std::string manual_screen()
{
    std::string screen;
    for (std::string line : first_block(QUILLMARK_TEST_MANUAL, ".EX", ".EE")) {
        for (std::size_t at = 0; (at = line.find('\\', at)) != std::string::npos;) {
            const std::string escape = line.substr(at, 2);
            const std::string shown = escape == "\\e" ? "\\" : escape == "\\-" ? "-" : "";
            line.replace(at, 2, shown);
            at += shown.size();
        }
        screen += line + "\n";
    }
    return screen;
}

class ExampleSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ExampleSession, IsWhatTheProgramShows)
{
    QUILLMARK_SKIP_UNDER_WINE("the session is on a Linux terminal");
    const SessionCase& row = GetParam();
    const std::string screen = row.screen();
    ASSERT_FALSE(screen.empty()) << row.document << " shows no session";

    // On a terminal, typing after each prompt what the document shows after it.
    Process program({.input = Terminal{}, .output = Terminal{}});
    std::string drawn;
    for (const std::string_view prompt : {text::first_prompt, text::last_prompt}) {
        const std::size_t at = screen.find(prompt, drawn.size());
        ASSERT_NE(at, std::string::npos) << row.document << " shows no \"" << prompt << "\"";
        const std::size_t end = screen.find('\n', at);
        drawn = screen.substr(0, at + prompt.size());
        program.await_output(on_terminal(drawn).size());
        const std::string typed = screen.substr(at + prompt.size(), end - at - prompt.size());
        program.send(typed + "\n");
        drawn += typed + "\n";
    }
    const Outcome outcome = program.finish();
    EXPECT_EQ(outcome.out, on_terminal(screen));
    EXPECT_EQ(outcome.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    , ExampleSession,
    ::testing::Values(SessionCase{"Readme", readme_screen, QUILLMARK_TEST_README},
                      SessionCase{"Manual", manual_screen, QUILLMARK_TEST_MANUAL}),
    RowName{});

// The README's other commands, each in the shell, print what it shows after them.
TEST(Readme, CommandsAfterTheDialoguePrintWhatItShows)
{
    QUILLMARK_SKIP_UNDER_WINE("the session is a POSIX shell's");
    const std::vector<Command> session = readme_session();
    ASSERT_GE(session.size(), 3U) << "no console block with a dialogue and two more commands in "
                                  << QUILLMARK_TEST_README;
    for (std::size_t index = 1; index < session.size(); ++index) {
        const Outcome shown =
            run("", {.error_to_output = true, .shell_command = session[index].line});
        EXPECT_EQ(shown.out, session[index].shown) << "$ " << session[index].line;
    }
}

}  // namespace
}  // namespace quillmark_test
