# shellcheck shell=sh
# Sourced by what runs or checks the commands of README.md and doc/install.md (.ci/fresh-root,
# .ci/quick-start, tests/check-packages.sh), and BUILDING.md's for rebuilding a release
# (.ci/fresh-root-rebuild.sh): the one reader of their sh blocks.
# sh_blocks FILE [KIND]: the commands of FILE's sh blocks, comments left out, one a line as
# "KIND<tab>COMMAND". KIND is what the line right above the block's fence says it is
# ("<!-- sh: requirements -->", which no renderer shows), so that no heading's words need say it;
# "(none)" for a block that says not. Given KIND, the commands of the blocks of that kind alone,
# without it.
sh_blocks() {
    awk -v wanted="${2:-}" '
        fenced && /^```/ { fenced = 0; next }
        fenced { if (sh && !/^#/ && NF) { if (wanted == "") print kind "\t" $0; else if (kind == wanted) print }; next }
        /^```/ { fenced = 1; sh = $0 == "```sh"; kind = marked == "" ? "(none)" : marked; marked = ""; next }
        /^<!-- sh: [a-z-]+ -->$/ { marked = $3; next }
        { marked = "" }' "$1"
}
