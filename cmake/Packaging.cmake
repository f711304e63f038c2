# Desktop integration and the Debian package: the application id, the installed data files
# (desktop entry, icons, AppStream metainfo, manual page), the window icon and CPack's settings.
# Included from the top-level CMakeLists.txt after the program targets exist.

include(${CMAKE_CURRENT_LIST_DIR}/RedumiroAppId.cmake)

set(REDUMIRO_APP_ID "" CACHE STRING
    "Reverse-DNS id of the desktop entry, icon and metainfo; empty: made from REDUMIRO_WEB_ADDRESS, or ${REDUMIRO_DEFAULT_APP_ID} without one")
if(REDUMIRO_APP_ID STREQUAL "")
  redumiro_app_id("${REDUMIRO_WEB_ADDRESS}" REDUMIRO_APP_ID app_id_error)
  if(app_id_error)
    message(FATAL_ERROR "No application id: ${app_id_error}. Set -DREDUMIRO_APP_ID=org.example.redumiro, "
                        "give REDUMIRO_WEB_ADDRESS a host name or leave it empty.")
  endif()
else()
  redumiro_app_id_valid("${REDUMIRO_APP_ID}" app_id_valid)
  if(NOT app_id_valid)
    message(FATAL_ERROR "REDUMIRO_APP_ID \"${REDUMIRO_APP_ID}\" is not a reverse-DNS id such as "
                        "org.example.redumiro (letters, digits and _, in two or more "
                        "elements separated by dots)")
  endif()
endif()
redumiro_web_base("${REDUMIRO_WEB_ADDRESS}" REDUMIRO_WEB_BASE)
message(STATUS "Application id: ${REDUMIRO_APP_ID}")

# The window tells the desktop which launcher it belongs to, and carries the same icon.
target_compile_definitions(redumiro PRIVATE REDUMIRO_APP_ID="${REDUMIRO_APP_ID}")
target_sources(redumiro PRIVATE ${PROJECT_SOURCE_DIR}/data/redumiro.qrc)

set(REDUMIRO_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(REDUMIRO_DATA_BINARY_DIR ${PROJECT_BINARY_DIR}/data)
set(REDUMIRO_ICON_SIZES 16 32 48 64 128 256)
set(REDUMIRO_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/redumiro)
# The tutorial, installed beside the program's other data rather than under share/doc, which
# dpkg may be told to leave out; "Tutorial" opens it when the build names no web address.
set(REDUMIRO_TUTORIAL_DIR ${CMAKE_INSTALL_DATADIR}/redumiro/tutorial)

# Who makes the package; Debian wants a name and a mail address. Without a web address the
# default is under example.org, whose mail is refused at once (null MX), so no one else receives
# it; whoever builds a package to hand out puts their own here.
redumiro_web_host("${REDUMIRO_WEB_ADDRESS}" web_host)
if(web_host STREQUAL "")
  set(web_host "example.org")
endif()
set(REDUMIRO_PACKAGE_MAINTAINER "Redumiro maintainers <maintainers@${web_host}>" CACHE STRING
    "Maintainer field of the Debian package, and the signature of its changelog")
# Build trees configured before kept the address made from the placeholder web address.
if(REDUMIRO_PACKAGE_MAINTAINER STREQUAL "Redumiro maintainers <maintainers@redumiro.example.org>")
  set(REDUMIRO_PACKAGE_MAINTAINER "Redumiro maintainers <maintainers@${web_host}>" CACHE STRING
      "Maintainer field of the Debian package, and the signature of its changelog" FORCE)
endif()

# The web site's links in the metainfo, only when there is a web site.
set(REDUMIRO_METAINFO_WEB "")
if(NOT REDUMIRO_WEB_BASE STREQUAL "")
  string(CONCAT REDUMIRO_METAINFO_WEB
    "  <url type=\"homepage\">${REDUMIRO_WEB_BASE}</url>\n"
    "  <url type=\"help\">${REDUMIRO_WEB_BASE}/redumiro/index.php</url>\n"
    "\n"
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The main window with a photo loaded and a crop rectangle drawn</caption>\n"
    "      <caption xml:lang=\"es\">La ventana principal con una foto cargada y un rectángulo de corte</caption>\n"
    "      <image>${REDUMIRO_WEB_BASE}/docs/screenshots/ventana.png</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n"
    "\n")
endif()
# The manual pages end with the web address, when there is one.
set(REDUMIRO_MAN_WEB "")
if(NOT REDUMIRO_WEB_BASE STREQUAL "")
  set(REDUMIRO_MAN_WEB ".PP\n${REDUMIRO_WEB_BASE}")
endif()
# The window's manual page names the installed tutorial, whose place is known only when
# installing (cpack and "cmake --install --prefix" choose the prefix then): it is filled in by
# the install rule below.
set(REDUMIRO_TUTORIAL_INSTALLED "@REDUMIRO_TUTORIAL_INSTALLED@")

configure_file(${REDUMIRO_DATA_DIR}/redumiro.desktop.in
               ${REDUMIRO_DATA_BINARY_DIR}/${REDUMIRO_APP_ID}.desktop @ONLY)
# The file managers' own actions on selected photos and folders: a Dolphin service menu and a
# Nemo action, both running "redumiro" with every path selected.
configure_file(${REDUMIRO_DATA_DIR}/redumiro-servicemenu.desktop.in
               ${REDUMIRO_DATA_BINARY_DIR}/redumiro-servicemenu.desktop @ONLY)
configure_file(${REDUMIRO_DATA_DIR}/redumiro.nemo_action.in ${REDUMIRO_DATA_BINARY_DIR}/redumiro.nemo_action @ONLY)
configure_file(${REDUMIRO_DATA_DIR}/redumiro.metainfo.xml.in
               ${REDUMIRO_DATA_BINARY_DIR}/${REDUMIRO_APP_ID}.metainfo.xml @ONLY)
configure_file(${REDUMIRO_DATA_DIR}/changelog.in ${REDUMIRO_DATA_BINARY_DIR}/changelog @ONLY)

# Debian ships manual pages and changelogs compressed at the highest level; -n leaves the name
# and time out so the files are reproducible.
set(compressed "")
foreach(page redumiro.1 redumiro-batch.1)
  configure_file(${REDUMIRO_DATA_DIR}/${page}.in ${REDUMIRO_DATA_BINARY_DIR}/${page} @ONLY)
endforeach()
foreach(file redumiro-batch.1 changelog)
  add_custom_command(
    OUTPUT ${REDUMIRO_DATA_BINARY_DIR}/${file}.gz
    COMMAND gzip -9 -n -c ${file} > ${file}.gz
    DEPENDS ${REDUMIRO_DATA_BINARY_DIR}/${file}
    WORKING_DIRECTORY ${REDUMIRO_DATA_BINARY_DIR}
    COMMENT "Compressing ${file}"
    VERBATIM)
  list(APPEND compressed ${REDUMIRO_DATA_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(redumiro_manpage ALL DEPENDS ${compressed})

# Folders made by the install are 0755 whatever the umask, as a package needs them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES ${REDUMIRO_DATA_BINARY_DIR}/${REDUMIRO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${REDUMIRO_DATA_BINARY_DIR}/redumiro-servicemenu.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME redumiro.desktop)
install(FILES ${REDUMIRO_DATA_BINARY_DIR}/redumiro.nemo_action DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions)
install(FILES ${REDUMIRO_DATA_BINARY_DIR}/${REDUMIRO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS REDUMIRO_ICON_SIZES)
  install(FILES ${REDUMIRO_DATA_DIR}/icons/redumiro-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${REDUMIRO_APP_ID}.png)
endforeach()
install(FILES ${REDUMIRO_DATA_DIR}/icons/redumiro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${REDUMIRO_APP_ID}.svg)
install(FILES ${REDUMIRO_DATA_BINARY_DIR}/redumiro-batch.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(CODE "
  set(page \"${REDUMIRO_DATA_BINARY_DIR}/install/redumiro.1\")
  file(READ \"${REDUMIRO_DATA_BINARY_DIR}/redumiro.1\" text)
  string(REPLACE \"@REDUMIRO_TUTORIAL_INSTALLED@\"
         \"\${CMAKE_INSTALL_PREFIX}/${REDUMIRO_TUTORIAL_DIR}/index.html\" text \"\${text}\")
  file(WRITE \"\${page}\" \"\${text}\")
  execute_process(COMMAND gzip -9 -n -f \"\${page}\" COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL \"\${page}.gz\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")")
install(FILES ${REDUMIRO_DATA_DIR}/copyright ${REDUMIRO_DATA_BINARY_DIR}/changelog.gz
        DESTINATION ${REDUMIRO_PACKAGE_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/tutorial/ DESTINATION ${REDUMIRO_TUTORIAL_DIR}
        FILES_MATCHING PATTERN "*.html" PATTERN "*.png")
install(FILES ${REDUMIRO_DATA_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME redumiro)

# A stripped program keeps the compiler's version notes (.comment) unless told otherwise; Debian's
# own packages drop them. These rules come after the programs' own install rules, so they see
# the stripped files.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program redumiro redumiro-batch)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The Debian package. Runtime dependencies come from dpkg-shlibdeps (dpkg-dev) on the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME redumiro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Redumiro")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make photos smaller as JPEG copies")
# Debian's control file wants the long description in lines of at most 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Redumiro reduces photos so that they fit within a maximum width and"
  "height in pixels (600 by 400 unless changed), never enlarging them and"
  "keeping their proportions. It reads JPEG, HEIC, HEIF, AVIF, PNG and WebP"
  "and writes JPEG copies. Its window, in Spanish, reduces one photo at a"
  "time, with a crop tool, or every ticked photo of a folder into a subfolder"
  "named after the size. The command-line tool redumiro-batch does the folder"
  "work without a window.")
set(CPACK_PACKAGE_CONTACT "${REDUMIRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${REDUMIRO_WEB_BASE}")
# Qt SVG (the logo) comes in this way too, as libqt6svg6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Puts Qt's own dialogs (file choosers, standard buttons) in Spanish; without it they are in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
