# shellcheck shell=sh
# Sourced by what runs or checks the commands of README.md and doc/install.md (.ci/fresh-root,
# .ci/quick-start, tests/check-packages.sh), and BUILDING.md's for rebuilding a release
# (.ci/fresh-root-rebuild.sh): the one reader of their sh blocks.
# sh_blocks FILE [KIND]: the commands of FILE's sh blocks, comments left out, one a line as
# "KIND<tab>COMMAND". KIND is the word after "sh" on the block's opening fence
# ("```sh requirements"), which says what the block is, so that no heading's words need say it;
# a renderer takes the first word alone, the language. "(none)" for a block that says not.
# Given KIND, the commands of the blocks of that kind alone, without it.
sh_blocks() {
    awk -v wanted="${2:-}" '
        /^```/ { if (fenced) { fenced = 0; next }
                 fenced = 1; sh = $1 == "```sh"; kind = NF > 1 ? $2 : "(none)"; next }
        fenced && sh && !/^#/ && NF {
            if (wanted == "") print kind "\t" $0
            else if (kind == wanted) print
        }' "$1"
}
