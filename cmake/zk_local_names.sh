#!/bin/sh
# Lists the file-local names (anonymous namespaces, unscoped enumerators of
# their enums, static functions and variables at namespace scope) that two or
# more library source files define, one line per definition:
#   <name> <file>:<line>
# Usage: cmake/zk_local_names.sh <build directory> [<source> ...]
# The build directory holds the compile_commands.json that CMake writes; its
# release and debug entries are matched apart, so that names declared in
# one configuration only are seen too. Needs clang-query (Debian package
# clang-tools). The library's unity batches compile files together: a name
# listed here must be renamed after its file, or its files compiled alone
# (cmake/ZkLibraryUnity.cmake).
set -e
build=${1:?usage: $0 <build directory> [<source> ...]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
query=$(command -v clang-query || command -v clang-query-14 || true)
[ -n "$query" ] || { echo "$0: clang-query not found" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
if [ $# -eq 0 ]; then
  set -- $(find platform kaglobals/src kdtkor/src kdt/src kdtbcl/src kcd/src api -name '*.cpp' | sort)
fi
for cfg in Zk5 Zk5d; do
  mkdir -p "$work/$cfg"
  python3 - "$build/compile_commands.json" "$work/$cfg/compile_commands.json" "/$cfg.dir/" <<'EOF'
import json, sys
entries = json.load(open(sys.argv[1]))
json.dump([e for e in entries if sys.argv[3] in e.get('output', e['command'])], open(sys.argv[2], 'w'))
EOF
  "$query" -p "$work/$cfg" -c "set output diag" -c "enable output dump" -c "match namedDecl(anyOf(
      hasDeclContext(namespaceDecl(isAnonymous())),
      enumConstantDecl(hasDeclContext(enumDecl(hasDeclContext(namespaceDecl(isAnonymous()))))),
      allOf(anyOf(functionDecl(isStaticStorageClass()), varDecl(isStaticStorageClass())),
            hasDeclContext(anyOf(namespaceDecl(), translationUnitDecl())))),
    isExpansionInMainFile())" "$@" 2>/dev/null |
    grep -E 'note: "root" binds here|^[A-Za-z]+Decl 0x' >> "$work/matches" || true
done
python3 - "$work/matches" "$root/" <<'EOF'
import collections, re, sys
files, where = collections.defaultdict(set), collections.defaultdict(set)
skip = {'used', 'referenced', 'implicit', 'invalid', 'constexpr', 'inline', 'static', 'cinit', 'callinit',
        'listinit', 'definition', 'struct', 'class', 'union', 'typename', 'tls', 'extern', 'nrvo'}
loc = None
for line in open(sys.argv[1]):
    m = re.match(r'^(.*?):(\d+):\d+: note', line)
    if m:
        loc = (m.group(1).replace(sys.argv[2], ''), m.group(2))
        continue
    m = re.match(r'^\w+Decl 0x[0-9a-f]+ <[^>]*> (?:col:\d+|line:\d+:\d+)?\s*(.*)$', line)
    if not m or not loc:
        continue
    names = [t for t in m.group(1).split("'")[0].split() if t not in skip]
    if names and not names[0].startswith(('(', '__')):
        files[names[0]].add(loc[0])
        where[names[0]].add('%s:%s' % loc)
for name in sorted(files):
    if len(files[name]) > 1:
        for w in sorted(where[name]):
            print(name, w)
EOF
