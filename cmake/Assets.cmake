# Icons, fonts and pictures of the client, compiled in as Qt resources of the library Korvel::assets. Nothing is
# fetched at run time and nothing fetched here is committed:
# - Material icons from the npm package @material-design-icons/svg (filled, outlined and round styles), checked by
#   the tarball's SHA-512;
# - the Twemoji COLR emoji font from the npm package twemoji-colr-font, checked the same way and turned from WOFF2
#   into TrueType (woff2_decompress, Debian package woff2) so that every platform's font loader takes it;
# - JetBrains Mono from the Debian package fonts-jetbrains-mono;
# - our own pictures under client/assets/images (SVG sources; the .ico, .png and .jpg forms are drawn from them at
#   build time by a small Qt tool).

set(KORVEL_ICONS_PACKAGE "@material-design-icons/svg@0.14.15")
set(KORVEL_ICONS_TARBALL "material-design-icons-svg-0.14.15.tgz")
set(KORVEL_ICONS_SHA512
    "ea76e3c06c32267a61c1052c709018ab0d5393af96f0abec80e01ec958332055d5b077e05f95f2a654d4719dbdc1b713532b0c3320948b52d8a6614a03f7bad6")
set(KORVEL_EMOJI_PACKAGE "twemoji-colr-font@15.0.3")
set(KORVEL_EMOJI_TARBALL "twemoji-colr-font-15.0.3.tgz")
set(KORVEL_EMOJI_SHA512
    "52c2b8254a5a733795a0c19e60c9ca68c4f12adedfba38359d03a4e0d682d2d79999d3a8fae01a8b40c8b9a4b3b0c91286d1b827be45d0e12c55d189f90d691d")
set(KORVEL_ICON_STYLES filled outlined round)
set(KORVEL_MONO_DIR /usr/share/fonts/truetype/jetbrains-mono CACHE PATH "Folder of the JetBrains Mono TrueType files")
# The core's geo data files are copied into a new installation's data folder from the resources: a release build
# names the folder that holds them. Without it the build carries none, and the core cannot be initialised on an
# installation that lacks them.
set(KORVEL_GEO_DATA_DIR "" CACHE PATH "Folder with GEOIP.metadb, GEOIP.dat, GEOSITE.dat and ASN.mmdb to compile in")
set(KORVEL_GEO_DATA_FILES GEOIP.metadb GEOIP.dat GEOSITE.dat ASN.mmdb)

set(_assets_root ${CMAKE_BINARY_DIR}/_deps/assets)
set(_assets_src ${PROJECT_SOURCE_DIR}/client/assets)
file(MAKE_DIRECTORY ${_assets_root})

include(NpmPack)

# Material icons: only the styles in use are extracted.
set(_icons_dir ${_assets_root}/icons-0.14.15)
if(NOT EXISTS ${_icons_dir}/package/LICENSE)
    korvel_npm_pack(${KORVEL_ICONS_PACKAGE} ${_assets_root} ${KORVEL_ICONS_TARBALL} ${KORVEL_ICONS_SHA512})
    file(MAKE_DIRECTORY ${_icons_dir})
    set(_members package/LICENSE)
    foreach(style IN LISTS KORVEL_ICON_STYLES)
        list(APPEND _members package/${style})
    endforeach()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E tar xzf ${_assets_root}/${KORVEL_ICONS_TARBALL} -- ${_members}
        WORKING_DIRECTORY ${_icons_dir}
        RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR NOT EXISTS ${_icons_dir}/package/LICENSE)
        message(FATAL_ERROR "Assets: extracting the icons failed")
    endif()
endif()

# The emoji font, as TrueType.
set(_emoji_ttf ${_assets_root}/twemoji-15.0.3.ttf)
if(NOT EXISTS ${_emoji_ttf})
    korvel_npm_pack(${KORVEL_EMOJI_PACKAGE} ${_assets_root} ${KORVEL_EMOJI_TARBALL} ${KORVEL_EMOJI_SHA512})
    find_program(KORVEL_WOFF2_DECOMPRESS woff2_decompress REQUIRED)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E tar xzf ${_assets_root}/${KORVEL_EMOJI_TARBALL} -- package/twemoji.woff2
        WORKING_DIRECTORY ${_assets_root}
        RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "Assets: extracting the emoji font failed")
    endif()
    execute_process(
        COMMAND ${KORVEL_WOFF2_DECOMPRESS} ${_assets_root}/package/twemoji.woff2
        RESULT_VARIABLE _rc
        OUTPUT_QUIET)
    if(NOT _rc EQUAL 0 OR NOT EXISTS ${_assets_root}/package/twemoji.ttf)
        message(FATAL_ERROR "Assets: converting the emoji font failed (${_rc})")
    endif()
    file(RENAME ${_assets_root}/package/twemoji.ttf ${_emoji_ttf})
endif()

set(_mono_fonts)
foreach(weight Regular Medium Bold)
    set(_f ${KORVEL_MONO_DIR}/JetBrainsMono-${weight}.ttf)
    if(NOT EXISTS ${_f})
        message(FATAL_ERROR "Assets: ${_f} is missing (Debian package fonts-jetbrains-mono)")
    endif()
    list(APPEND _mono_fonts ${_f})
endforeach()

# Three resources for icons and fonts, written at configure time. The icons the client's sources name (any lowercase
# string literal that is an icon's name) have one of their own: rcc lays out a resource's data in the order of its
# names' hashes, so among 6,000 icons each one a start drew sat on pages of its own, about 1 MB of the executable read
# in for a few dozen pictures. The other icons are registered on the first miss (assets.cpp): every lookup searches
# every registered resource, which touched the large one's tables too. Fonts and data files are the third. A name
# added to the sources since the last configure comes from the large resource.
file(GLOB_RECURSE _client_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/client/src/*.cpp
     ${PROJECT_SOURCE_DIR}/client/src/*.h)
set(_named_icons)
foreach(source IN LISTS _client_sources)
    file(STRINGS ${source} _lines REGEX "\"[a-z][a-z0-9_]*\"")
    string(REGEX MATCHALL "\"[a-z][a-z0-9_]*\"" _literals "${_lines}")
    list(APPEND _named_icons ${_literals})
endforeach()
list(TRANSFORM _named_icons REPLACE "\"" "")
list(REMOVE_DUPLICATES _named_icons)

set(_qrc_head "<RCC>\n<qresource prefix=\"/\">\n")
set(_qrc_tail "</qresource>\n</RCC>\n")
set(_named_icons_text "${_qrc_head}")
set(_other_icons_text "${_qrc_head}")
foreach(style IN LISTS KORVEL_ICON_STYLES)
    file(GLOB _svgs ${_icons_dir}/package/${style}/*.svg)
    list(SORT _svgs)
    foreach(svg IN LISTS _svgs)
        get_filename_component(_name ${svg} NAME)
        get_filename_component(_stem ${svg} NAME_WE)
        set(_entry "<file alias=\"icons/${style}/${_name}\">${svg}</file>\n")
        if(_stem IN_LIST _named_icons)
            string(APPEND _named_icons_text "${_entry}")
        else()
            string(APPEND _other_icons_text "${_entry}")
        endif()
    endforeach()
endforeach()
set(_files_text "${_qrc_head}")
# Fonts stay uncompressed: the font engine reads them in place (assets.cpp).
foreach(f IN LISTS _mono_fonts)
    get_filename_component(_name ${f} NAME)
    string(APPEND _files_text "<file alias=\"fonts/${_name}\" compression-algorithm=\"none\">${f}</file>\n")
endforeach()
string(APPEND _files_text "<file alias=\"fonts/Twemoji.ttf\" compression-algorithm=\"none\">${_emoji_ttf}</file>\n")
if(KORVEL_GEO_DATA_DIR)
    foreach(name IN LISTS KORVEL_GEO_DATA_FILES)
        if(NOT EXISTS ${KORVEL_GEO_DATA_DIR}/${name})
            message(FATAL_ERROR "Assets: ${KORVEL_GEO_DATA_DIR}/${name} is missing (KORVEL_GEO_DATA_DIR)")
        endif()
        string(APPEND _files_text "<file alias=\"assets/data/${name}\">${KORVEL_GEO_DATA_DIR}/${name}</file>\n")
    endforeach()
endif()
set(_resource_parts named_icons other_icons files)
foreach(part IN LISTS _resource_parts)
    file(CONFIGURE OUTPUT ${_assets_root}/korvel_${part}.qrc CONTENT "${_${part}_text}${_qrc_tail}")
endforeach()

# Pictures: the SVG sources as they are, plus their raster forms drawn at build time.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Svg)
if(CMAKE_CROSSCOMPILING)
    # Drawn on the build machine: the rasteriser is built for it, with its own compiler and Qt.
    include(ExternalProject)
    set(_raster_build ${CMAKE_BINARY_DIR}/_deps/asset_raster)
    ExternalProject_Add(korvel_asset_raster_host
        SOURCE_DIR ${_assets_src}/tools
        BINARY_DIR ${_raster_build}
        # A configure of its own: the host's compiler and Qt, none of the cross build's settings.
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE= -DCMAKE_CXX_COMPILER=c++
        CMAKE_GENERATOR ${CMAKE_GENERATOR}
        BUILD_BYPRODUCTS ${_raster_build}/korvel_asset_raster
        INSTALL_COMMAND "")
    add_executable(korvel_asset_raster IMPORTED)
    set_target_properties(korvel_asset_raster PROPERTIES IMPORTED_LOCATION ${_raster_build}/korvel_asset_raster)
    add_dependencies(korvel_asset_raster korvel_asset_raster_host)
else()
    add_executable(korvel_asset_raster ${_assets_src}/tools/raster.cpp)
    target_link_libraries(korvel_asset_raster PRIVATE Qt6::Gui Qt6::Svg)
    target_compile_options(korvel_asset_raster PRIVATE ${KORVEL_WARNINGS})
endif()

set(_pictures_dir ${_assets_root}/pictures)
file(MAKE_DIRECTORY ${_pictures_dir})
set(_raster_outputs)
# _korvel_raster(<svg> <output> <sizes...>): one size gives a PNG or JPEG of that width; an .ico takes them all.
function(_korvel_raster svg output)
    add_custom_command(
        OUTPUT ${_pictures_dir}/${output}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:korvel_asset_raster> ${svg} ${_pictures_dir}/${output} ${ARGN}
        DEPENDS korvel_asset_raster ${svg}
        COMMENT "Drawing ${output}"
        VERBATIM)
    set(_raster_outputs ${_raster_outputs} ${_pictures_dir}/${output} PARENT_SCOPE)
endfunction()

# The tray's colour variants are the application icon with its main colour replaced.
file(READ ${_assets_src}/images/icon.svg _icon_svg)
foreach(variant "blue;#1565C0" "green;#2E7D32" "red;#C62828")
    list(GET variant 0 _name)
    list(GET variant 1 _colour)
    string(REPLACE "#5B4FC4" "${_colour}" _variant_svg "${_icon_svg}")
    file(CONFIGURE OUTPUT ${_pictures_dir}/icon_${_name}.svg CONTENT "${_variant_svg}")
    _korvel_raster(${_pictures_dir}/icon_${_name}.svg icon_${_name}.ico 16 20 24 32 48 64 256)
endforeach()
_korvel_raster(${_assets_src}/images/icon.svg icon.ico 16 20 24 32 48 64 256)
_korvel_raster(${_assets_src}/images/icon.svg icon.png 256)
_korvel_raster(${_assets_src}/images/bgm.svg bgm.jpg 1920)

set(_pictures_qrc ${_assets_root}/korvel_pictures.qrc)
set(_qrc_text "<RCC>\n<qresource prefix=\"/assets/images\">\n")
file(GLOB_RECURSE _picture_sources CONFIGURE_DEPENDS RELATIVE ${_assets_src}/images ${_assets_src}/images/*.svg)
list(SORT _picture_sources)
foreach(rel IN LISTS _picture_sources)
    string(APPEND _qrc_text "<file alias=\"${rel}\">${_assets_src}/images/${rel}</file>\n")
endforeach()
foreach(out IN LISTS _raster_outputs)
    get_filename_component(_name ${out} NAME)
    string(APPEND _qrc_text "<file alias=\"${_name}\">${out}</file>\n")
endforeach()
string(APPEND _qrc_text "</qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${_pictures_qrc} CONTENT "${_qrc_text}")

set(_resources)
foreach(part IN LISTS _resource_parts)
    unset(_rcc)
    qt6_add_resources(_rcc ${_assets_root}/korvel_${part}.qrc OPTIONS -name korvel_${part})
    list(APPEND _resources ${_rcc})
endforeach()
qt6_add_resources(_pictures_rcc ${_pictures_qrc} OPTIONS -name korvel_pictures)
set_source_files_properties(${_raster_outputs} PROPERTIES GENERATED TRUE)

# The library: the resources and the small API that loads them (initialisation, fonts, tinted icons).
add_library(korvel_assets STATIC ${_assets_src}/assets.cpp ${_assets_src}/assets.h ${_resources} ${_pictures_rcc})
target_link_libraries(korvel_assets PUBLIC Qt6::Gui Qt6::Svg)
target_include_directories(korvel_assets PUBLIC ${PROJECT_SOURCE_DIR}/client)
target_compile_options(korvel_assets PRIVATE ${KORVEL_WARNINGS})
set_target_properties(korvel_assets PROPERTIES AUTOMOC OFF AUTORCC OFF)
add_library(Korvel::assets ALIAS korvel_assets)
