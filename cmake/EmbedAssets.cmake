# Script mode: compresses the packaged page files with Brotli and writes them, with their content
# types and the script hash the policy names, into one C++ source file.
#   cmake -DOUTPUT=... -DUI_DIR=... -DICON=... -DBROTLI=... -DWORK_DIR=... [-DPLATFORM=...]
#         -P EmbedAssets.cmake
# PLATFORM marks the page's root element (data-platform), so that the page words what the program
# it is packaged in does on its platform; without it the page keeps its own (Windows) words.
cmake_minimum_required(VERSION 3.25)

set(files index.html app.js styles.css icon.png)
set(types "text/html" "text/javascript" "text/css"
                "image/png")

function(bytes_of path out)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(page "${UI_DIR}/index.html")
if(PLATFORM)
  # The page is compressed from a marked copy; the script, whose hash the policy names, is not
  # touched. tests/page/harness.js marks its copy the same way.
  file(READ "${page}" html)
  set(root_tag "<html lang=\"en\">")
  string(FIND "${html}" "${root_tag}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html has no ${root_tag} to mark with the platform")
  endif()
  string(REPLACE "${root_tag}" "<html lang=\"en\" data-platform=\"${PLATFORM}\">" html "${html}")
  set(page "${WORK_DIR}/index.html")
  file(WRITE "${page}" "${html}")
endif()
set(arrays "")
set(entries "")
foreach(i RANGE 3)
  list(GET files ${i} name)
  list(GET types ${i} type)
  set(source "${UI_DIR}/${name}")
  if(name STREQUAL "index.html")
    set(source "${page}")
  endif()
  execute_process(COMMAND "${BROTLI}" -f -q 11 -o "${WORK_DIR}/${name}.br" "${source}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "brotli failed on ${source}")
  endif()
  bytes_of("${WORK_DIR}/${name}.br" data)
  string(APPEND arrays "const unsigned char kAsset${i}[] = {\n${data}};\n")
  string(APPEND entries "    {\"/${name}\", \"${type}\", kAsset${i}, sizeof kAsset${i}},\n")
endforeach()
# The page for a workspace out of reach is shown in place of the failed page, where it can load
# nothing, so the settings page's styles go inside it. It is not one of the files served.
file(READ "${UI_DIR}/unreachable.html" unreachable)
file(READ "${UI_DIR}/styles.css" styles)
set(style_link "<link rel=\"stylesheet\" href=\"styles.css\">")
string(FIND "${unreachable}" "${style_link}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "unreachable.html does not link styles.css")
endif()
string(REPLACE "${style_link}" "<style>\n${styles}</style>" unreachable "${unreachable}")
file(WRITE "${WORK_DIR}/unreachable.html" "${unreachable}")
execute_process(COMMAND "${BROTLI}" -f -q 11 -o "${WORK_DIR}/unreachable.html.br"
                        "${WORK_DIR}/unreachable.html" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "brotli failed on unreachable.html")
endif()
bytes_of("${WORK_DIR}/unreachable.html.br" unreachable_data)
bytes_of("${ICON}" icon)
file(SHA256 "${UI_DIR}/app.js" script_hash)

file(WRITE "${OUTPUT}.tmp" "// Generated from the packaged page at build time; do not edit.
#include \"platform/common/embedded_assets.hpp\"

namespace morvane::platform::common {
namespace {
${arrays}
const unsigned char kIcon[] = {
${icon}};
const unsigned char kUnreachable[] = {
${unreachable_data}};
}  // namespace

const std::array<EmbeddedAsset, 4> kEmbeddedAssets{{
${entries}}};
const std::span<const unsigned char> kWindowIconPng(kIcon, sizeof kIcon);
const EmbeddedAsset kUnreachablePage{\"/unreachable.html\", \"text/html\", kUnreachable,
                                     sizeof kUnreachable};
const std::string_view kScriptHashHex = \"${script_hash}\";

}  // namespace morvane::platform::common
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
