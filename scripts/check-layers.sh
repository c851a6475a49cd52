#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or when the
# logic libraries include a widget header. The layers, lowest first:
#   core  index  search  media  shell  app
# A file may include its own layer and those below it (resources/ is below all).
# tw_core, tw_pdf, tw_index and tw_search link no widget module, so their sources
# include no header of QtWidgets or of another widget module, nor the header of one
# of the program's own widget files; which files those are follows the CMakeLists
# of each folder (core: all but *_dialog.* and *_ui.*, which are tw_core_ui; index:
# every file; search: all but *_ui.* and the modules that search/CMakeLists.txt
# lists in TW_SEARCH_UI_MODULES, which are tw_search_ui). Change both together.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(core index search media shell app)
declare -A rank
for i in "${!layers[@]}"; do
    rank[${layers[$i]}]=$i
done

qt_headers=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null ||
    qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)
if [ -z "$qt_headers" ] || [ ! -d "$qt_headers/QtWidgets" ]; then
    echo "check-layers: cannot find the QtWidgets headers (qtpaths6 --query QT_INSTALL_HEADERS)" >&2
    exit 2
fi
# The widget modules' header names, less the few that QtWidgets keeps only to
# forward to QtGui or QtCore (qaction.h, qshortcut.h, ...).
declare -A widget_header
declare -A lower_header
for module in "$qt_headers"/QtGui "$qt_headers"/QtCore; do
    for f in "$module"/*; do
        lower_header[${f##*/}]=1
    done
done
widget_modules=()
for module in "$qt_headers"/Qt*Widgets; do
    widget_modules+=("${module##*/}")
    for f in "$module"/*; do
        name=${f##*/}
        [ -n "${lower_header[$name]:-}" ] || widget_header[$name]=1
    done
done

# The layer of a repository path, or nothing for a path outside the layers.
layer_of() {
    local top=${1%%/*}
    [ -n "${rank[$top]:-}" ] && echo "$top"
    return 0
}

# The search folder's widget modules, read from the list in search/CMakeLists.txt:
# one name a line after "set(TW_SEARCH_UI_MODULES", up to a line that begins with ")".
if ! grep -q '^set(TW_SEARCH_UI_MODULES$' search/CMakeLists.txt; then
    echo "check-layers: no list TW_SEARCH_UI_MODULES in search/CMakeLists.txt" >&2
    exit 2
fi
declare -A search_ui_module
while read -r module _; do
    [ -n "$module" ] && search_ui_module[$module]=1
done < <(awk '/^set\(TW_SEARCH_UI_MODULES$/ { inside = 1; next }
              inside && /^\)/ { exit }
              inside { print }' search/CMakeLists.txt)

# Whether a file belongs to a library that links no widget module.
widget_free() {
    case $1 in
    core/*_dialog.* | core/*_ui.* | search/*_ui.*) return 1 ;;
    search/*)
        local name=${1##*/}
        [ -z "${search_ui_module[${name%.*}]:-}" ]
        return
        ;;
    core/* | index/*) return 0 ;;
    *) return 1 ;;
    esac
}

failures=0
checked=0
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    "${layers[@]/%//*.cpp}" "${layers[@]/%//*.h}" | sort -u)
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    own=$(layer_of "$file")
    [ -n "$own" ] || continue
    checked=$((checked + 1))
    dir=$(dirname "$file")
    while IFS=: read -r line text; do
        if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            inc=${BASH_REMATCH[1]}
            # As the compiler looks: beside the file first, then from the top.
            if [ -e "$dir/$inc" ]; then
                target=$(realpath -m --relative-to=. "$dir/$inc")
            else
                target=$(realpath -m --relative-to=. "$inc")
            fi
            other=$(layer_of "$target")
            if [ -n "$other" ] && [ "${rank[$other]}" -gt "${rank[$own]}" ]; then
                echo "$file:$line: $own includes $other: \"$inc\""
                failures=$((failures + 1))
            elif [ -n "$other" ] && widget_free "$file" && ! widget_free "$target"; then
                echo "$file:$line: a widget file's header in a library without widgets: \"$inc\""
                failures=$((failures + 1))
            fi
        elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            widget_free "$file" || continue
            inc=${BASH_REMATCH[1]}
            module=${inc%%/*}
            name=${inc##*/}
            is_widget=
            if [ "$module" != "$inc" ]; then
                for m in "${widget_modules[@]}"; do
                    [ "$module" = "$m" ] && is_widget=1
                done
            elif [ -n "${widget_header[$name]:-}" ]; then
                is_widget=1
            fi
            if [ -n "$is_widget" ]; then
                echo "$file:$line: a widget header in a library without widgets: <$inc>"
                failures=$((failures + 1))
            fi
        fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done

if [ "$failures" -gt 0 ]; then
    echo "check-layers: $failures wrong include(s) in $checked files" >&2
    exit 1
fi
echo "check-layers: $checked files include only their own layer and those below"
