# What a desktop installs: the app, its desktop entry, its icons and its
# AppStream metadata, and the Debian package CPack makes of them
# (`cmake --build --preset default --target package`). Only the app is
# installed: the simulator, the development server, tests and benchmarks stay
# in the build tree.
if(NOT TARGET quorvel)
  return()
endif()

include(GNUInstallDirs)

set(QUORVEL_APP_ID com.pembra.quorvel)
set(QUORVEL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(QUORVEL_ICON_SVG ${CMAKE_SOURCE_DIR}/ui/public/quorvel.svg)
set(QUORVEL_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The app's one private library, found beside it wherever the package lands.
# In the multiarch folder where the system has one: a private folder directly
# under /usr/lib makes CPack add ldconfig calls the library does not need.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QUORVEL_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/quorvel)
else()
  set(QUORVEL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/quorvel)
endif()
install(TARGETS quorvel_allocator_switch LIBRARY DESTINATION ${QUORVEL_PRIVATE_LIBDIR})
set_target_properties(quorvel PROPERTIES INSTALL_RPATH "$ORIGIN/../${QUORVEL_PRIVATE_LIBDIR}")

# What Debian asks of every package: the copyright file, a changelog and a
# manual page, the last two compressed the way its checker wants (gzip -9, no
# name or time stamp inside).
find_program(GZIP gzip REQUIRED)
file(STRINGS ${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.metainfo.xml release_line
     REGEX "<release version=\"${PROJECT_VERSION}\" date=\"[0-9-]+\"")
string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+" QUORVEL_RELEASE_DATE "${release_line}")
if(NOT QUORVEL_RELEASE_DATE)
  message(FATAL_ERROR "the metainfo file has no release entry for ${PROJECT_VERSION}")
endif()
set(QUORVEL_PACKAGE_CONTACT "Pembra Quorvel team <quorvel@pembra.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
execute_process(COMMAND date -u -R -d "${QUORVEL_RELEASE_DATE} 12:00" OUTPUT_VARIABLE QUORVEL_RELEASE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(doc_dir ${CMAKE_BINARY_DIR}/packaging/doc)
file(WRITE ${doc_dir}/changelog
     "quorvel (${PROJECT_VERSION}) stable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION} of Quorvel Desktop Tracker.\n\n"
     " -- ${QUORVEL_PACKAGE_CONTACT}  ${QUORVEL_RELEASE_RFC2822}\n")
add_custom_command(
  OUTPUT ${doc_dir}/changelog.gz ${doc_dir}/quorvel.1.gz
  COMMAND ${GZIP} -9nc ${doc_dir}/changelog > ${doc_dir}/changelog.gz
  COMMAND ${GZIP} -9nc ${QUORVEL_PACKAGING_DIR}/quorvel.1 > ${doc_dir}/quorvel.1.gz
  DEPENDS ${doc_dir}/changelog ${QUORVEL_PACKAGING_DIR}/quorvel.1
  COMMENT "Compressing the changelog and the manual page"
  VERBATIM)
add_custom_target(quorvel_package_docs ALL DEPENDS ${doc_dir}/changelog.gz ${doc_dir}/quorvel.1.gz)
install(FILES ${QUORVEL_PACKAGING_DIR}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${doc_dir}/quorvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The page's own icon, under the name the desktop entry asks for.
install(FILES ${QUORVEL_ICON_SVG} DESTINATION ${QUORVEL_ICON_DIR}/scalable/apps RENAME ${QUORVEL_APP_ID}.svg)

# A bitmap beside the SVG for menus and docks that do not draw SVG icons.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(icon_png ${CMAKE_BINARY_DIR}/packaging/${QUORVEL_APP_ID}.png)
  add_custom_command(
    OUTPUT ${icon_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${RSVG_CONVERT} --width 128 --height 128 --format png --output ${icon_png} ${QUORVEL_ICON_SVG}
    DEPENDS ${QUORVEL_ICON_SVG}
    COMMENT "Rendering the 128x128 app icon"
    VERBATIM)
  add_custom_target(quorvel_icon ALL DEPENDS ${icon_png})
  install(FILES ${icon_png} DESTINATION ${QUORVEL_ICON_DIR}/128x128/apps)
else()
  message(WARNING "rsvg-convert not found (Debian: librsvg2-bin): the package will have no 128x128 icon")
endif()

# Our GNOME Shell extension, which tells the agent the window in front on a
# GNOME Wayland session. GNOME 45 changed the extension format, and both
# shells read only extension.js, so one folder cannot serve both: the 45+
# folder gets the shared service.js with an export line added.
set(QUORVEL_GNOME_SHELL_FORMAT 43 CACHE STRING
    "GNOME Shell extension format to install: 43 (GNOME 43 and 44, Debian 12) or 45 (GNOME 45 and later)")
set(gnome_ext_src ${QUORVEL_PACKAGING_DIR}/gnome-shell-extension)
set(gnome_ext_dest ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/quorvel@pembra.com)
if(QUORVEL_GNOME_SHELL_FORMAT STREQUAL "45")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gnome_ext_src}/quorvel@pembra.com/service.js)
  file(READ ${gnome_ext_src}/quorvel@pembra.com/service.js gnome_ext_service)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/gnome45/service.js "${gnome_ext_service}\nexport {QuorvelService};\n")
  install(FILES ${gnome_ext_src}/gnome45/extension.js ${gnome_ext_src}/gnome45/metadata.json
                ${CMAKE_BINARY_DIR}/packaging/gnome45/service.js
          DESTINATION ${gnome_ext_dest})
else()
  install(FILES ${gnome_ext_src}/quorvel@pembra.com/extension.js ${gnome_ext_src}/quorvel@pembra.com/metadata.json
                ${gnome_ext_src}/quorvel@pembra.com/service.js
          DESTINATION ${gnome_ext_dest})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Pembra)
# The synopsis must not begin with the package's name.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop time tracking agent of a Quorvel server")
# Lines of a Debian description stay under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Sign in to your organisation's Quorvel server, pick a project and task\n\
and start the timer. Depending on the organisation's policy, the agent also\n\
records input activity counts, the applications and web sites in front and\n\
screenshots, and queues everything locally until it is uploaded.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build keeps line tables for backtraces; the package does not need them.
set(CPACK_STRIP_FILES ON)
# The app's private library is the package's own: no dependency to look for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVEL_PACKAGE_CONTACT})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries come from dpkg-shlibdeps; what the binary does not link
# but uses at run time is named here: the secret service that keeps the
# sign-in tokens (without one they stay in the owner-only queue file), and the
# desktop portal that takes screenshots on a Wayland session.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnome-keyring)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-desktop-portal")

include(CPack)
