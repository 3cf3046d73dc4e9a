// The README's example session, as a user would see it: its first console block, run command by
// command. The program on a terminal, typed at where the README shows names after the prompts,
// must draw exactly the screen the README shows; each other command runs in the shell, with
// `quillmark` the program under test, and must print exactly the lines the README gives it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cases.hpp"
#include "process.hpp"

namespace quillmark_test {
namespace {

// One `$ ` line of a console block and the lines shown after it, each with its line feed.
struct Command {
    std::string line;
    std::string shown;
};

std::vector<Command> example_session()
{
    std::ifstream readme(QUILLMARK_TEST_README);
    std::vector<Command> session;
    bool inside = false;
    for (std::string line; std::getline(readme, line);) {
        if (!inside) {
            inside = line == "```console";
            continue;
        }
        if (line == "```") {
            break;
        }
        if (line.starts_with("$ ")) {
            session.push_back({line.substr(2), ""});
        } else if (!session.empty()) {
            session.back().shown += line + "\n";
        }
    }
    return session;
}

TEST(Readme, ExampleSessionIsWhatTheProgramShows)
{
    QUILLMARK_SKIP_UNDER_WINE("the session is a POSIX shell's, on a Linux terminal");
    const std::vector<Command> session = example_session();
    ASSERT_GE(session.size(), 3U) << "no console block with a dialogue and two more commands in "
                                  << QUILLMARK_TEST_README;

    // The dialogue: on a terminal, typing after each prompt what the README shows after it.
    ASSERT_EQ(session.front().line, "quillmark");
    const std::string& screen = session.front().shown;
    Process program({.input = Terminal{}, .output = Terminal{}});
    std::string drawn;
    for (const std::string_view prompt : {text::first_prompt, text::last_prompt}) {
        const std::size_t at = screen.find(prompt, drawn.size());
        ASSERT_NE(at, std::string::npos) << "the README shows no \"" << prompt << "\"";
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

    for (std::size_t index = 1; index < session.size(); ++index) {
        const Outcome shown =
            run("", {.error_to_output = true, .shell_command = session[index].line});
        EXPECT_EQ(shown.out, session[index].shown) << "$ " << session[index].line;
    }
}

}  // namespace
}  // namespace quillmark_test
