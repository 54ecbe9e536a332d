# What an install puts beside the binary (desktop entry, icons, AppStream metainfo, manual page,
# copyright and changelog), and the Debian package made of it: `cpack -G DEB` in a build folder
# configured with CMAKE_INSTALL_PREFIX=/usr (tools/package.sh does both).
include(GNUInstallDirs)

set(package_source ${PROJECT_SOURCE_DIR}/data)
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(package_build ${PROJECT_BINARY_DIR}/package)

install(FILES ${package_source}/app.chaekpyeolchim.desktop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${package_source}/app.chaekpyeolchim.desktop.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${package_source}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The licence notices of what the executable embeds follow the product's own copyright line.
set(package_notices ${PROJECT_SOURCE_DIR}/ui/public/THIRD-PARTY-NOTICES.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${package_notices})
file(READ ${package_notices} THIRD_PARTY_NOTICES)
configure_file(${package_source}/package/copyright.in ${package_build}/copyright @ONLY)
install(FILES ${package_build}/copyright DESTINATION ${package_doc_dir})

# Debian wants the changelog and manual pages compressed with gzip -9n (no name or time in the header).
set(package_compressed)
foreach(name changelog chaekpyeolchim.1)
  add_custom_command(
    OUTPUT ${package_build}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${package_source}/package/${name} ${package_build}/${name}
    COMMAND gzip -9nf ${package_build}/${name}
    DEPENDS ${package_source}/package/${name}
    VERBATIM)
  list(APPEND package_compressed ${package_build}/${name}.gz)
endforeach()
add_custom_target(package_documents ALL DEPENDS ${package_compressed})
install(FILES ${package_build}/changelog.gz DESTINATION ${package_doc_dir})
install(FILES ${package_build}/chaekpyeolchim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_source}/package/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "책펼침 만든 사람들")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "책펼침 만든 사람들 <support@chaekpyeolchim.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "책펼침 데스크톱 — PDF 책 뷰어")
set(CPACK_PACKAGE_DESCRIPTION [[
A desktop reader for PDF books with a Korean interface. Scanned books and
other PDFs stay where they are on disk and are shown as open books: two
facing pages on either side of the spine, turned with an animated page.
The library remembers the page last read in every book and shows a shelf
of covers. Nothing is sent over the network.

스캔한 책과 PDF를 펼친 책처럼 읽는 데스크톱 프로그램입니다.]])
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://chaekpyeolchim.app/)
# Runtime dependencies are read off the installed binary and extension by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
