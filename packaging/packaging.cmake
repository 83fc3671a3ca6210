# Debian packages kolvar-server and kolvar-client (cpack -G DEB, or
# scripts/package.sh). Build with CMAKE_INSTALL_PREFIX=/usr.
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS kolvar-server RUNTIME DESTINATION bin COMPONENT server)
install(FILES ${_pkg}/server/kolvar-server.service DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${_pkg}/server/server.conf DESTINATION /etc/kolvar COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/protocol.md
        DESTINATION share/doc/kolvar-server COMPONENT server)

if(TARGET kolvar-client)
  install(TARGETS kolvar-client kolvar-machine-id RUNTIME DESTINATION bin COMPONENT client)
endif()
install(FILES ${_pkg}/client/kolvar-client.desktop DESTINATION share/applications COMPONENT client)
install(FILES ${_pkg}/client/kolvar-client.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT client)
install(FILES ${_pkg}/client/client.conf DESTINATION /etc/kolvar COMPONENT client)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "Kolvar Otomotiv")
set(CPACK_PACKAGE_CONTACT "Kolvar B2B <b2b@kolvar.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL server client)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Libraries the programs link come from dpkg-shlibdeps; Qt's plugins are
# loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kolvar-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "Kolvar B2B application server
Remote methods for the Kolvar desktop client, the web pages (update host,
account requests, card payments), on SQLite or PostgreSQL. Runs as the
systemd service kolvar-server.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "postgresql, haproxy")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${_pkg}/server/postinst;${_pkg}/server/prerm;${_pkg}/server/postrm;${_pkg}/server/conffiles")
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME kolvar-client)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "Kolvar Otomotiv B2B desktop client
Ordering client for the distributor's dealers and sales representatives:
parts search, basket, orders, balances and statements.")
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA "${_pkg}/client/conffiles")
include(CPack)
