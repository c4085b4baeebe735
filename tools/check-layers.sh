#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
#   tools/check-layers.sh [root]    check the tree at root (default: this repository)
#   tools/check-layers.sh --self-test
# Layers, bottom to top: platform engine render gui app game. The launcher
# stands on platform/ alone. Tests, tools, benchmarks and fuzzers may use any
# layer and are not checked.
set -euo pipefail

# One grep over the layer folders; awk compares the ranks of each include.
check_tree() {
  local root=$1 dirs=() layer
  for layer in platform engine render gui app game launcher; do
    [ -d "$root/$layer" ] && dirs+=("$root/$layer")
  done
  [ ${#dirs[@]} -gt 0 ] || return 0
  grep -rn -E --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "${dirs[@]}" |
    awk -v root="$root/" '
      BEGIN { rank["platform"] = 0; rank["engine"] = 1; rank["render"] = 2
              rank["gui"] = 3; rank["app"] = 4; rank["game"] = 5; bad = 0 }
      {
        path = substr($0, length(root) + 1)
        split(path, parts, ":")
        file = parts[1]; line = parts[2]
        split(file, dirs, "/"); layer = dirs[1]
        target = $0; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
        if (!(target in rank)) next
        if (layer == "launcher") ok = (target == "platform")
        else ok = (rank[target] <= rank[layer])
        if (!ok) {
          printf "upward include: %s:%s (%s includes %s)\n", file, line, layer, target > "/dev/stderr"
          bad = 1
        }
      }
      END { exit bad }'
}

self_test() {
  local tmp
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  mkdir -p "$tmp/engine" "$tmp/gui" "$tmp/launcher"
  printf '#include "platform/win32/Types.h"\n' >"$tmp/engine/Log.h"
  printf '#include "engine/Log.h"\n#include "render/Font.h"\n' >"$tmp/gui/Image.h"
  printf '#include "platform/mfc/Afx.h"\n' >"$tmp/launcher/App.h"
  if ! check_tree "$tmp" 2>/dev/null; then
    echo "self-test: a tree that keeps the order was refused" >&2
    return 1
  fi
  printf '#include "gui/Image.h"\n' >>"$tmp/engine/Log.h"
  if check_tree "$tmp" 2>/dev/null; then
    echo "self-test: an upward include from engine/ was not found" >&2
    return 1
  fi
  sed -i '$d' "$tmp/engine/Log.h"
  printf '#include "engine/Log.h"\n' >>"$tmp/launcher/App.h"
  if check_tree "$tmp" 2>/dev/null; then
    echo "self-test: the launcher including engine/ was not found" >&2
    return 1
  fi
  echo "self-test passed"
}

if [ "${1:-}" = --self-test ]; then
  self_test
  exit
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
if check_tree "$root"; then
  echo "layers: every include points down"
else
  exit 1
fi
