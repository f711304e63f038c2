# The application id of a build, and the one made from a web address:
#   cmake -DMODULE=<RedumiroAppId.cmake> -P <this>
cmake_minimum_required(VERSION 3.25)
include(${MODULE})

# address | expected id (empty: the address is refused)
set(cases
  "https://redumiro.example.org|org.example.redumiro"
  "https://redumiro.example.org/|org.example.redumiro"
  "https://redumiro.example.org/redumiro/index.php|org.example.redumiro"
  "http://www.acme-fotos.es:8080/x?y#z|es.acme_fotos.redumiro"
  "https://ana@Fotos.Example.COM|com.example.fotos.redumiro"
  "https://example.org.|org.example.redumiro"
  "example.org|org.example.redumiro"
  "https://192.168.0.1|"
  "https://1fotos.com|"
  "https://|"
  "|"
  "https://redumiro|"
  "https://a..b.org|"
  "https://fotos%41.org|")
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|(.*)$" matched "${case}")
  set(address "${CMAKE_MATCH_1}")
  set(expected "${CMAKE_MATCH_2}")
  redumiro_app_id_from_address("${address}" id error)
  if(NOT id STREQUAL expected)
    message(SEND_ERROR "\"${address}\" gave \"${id}\", expected \"${expected}\"")
  elseif(expected STREQUAL "" AND error STREQUAL "")
    message(SEND_ERROR "\"${address}\" was refused without a reason")
  elseif(NOT expected STREQUAL "" AND NOT error STREQUAL "")
    message(SEND_ERROR "\"${address}\" gave an id and an error: ${error}")
  endif()
endforeach()

# A build without a web address gets the fixed id, which must itself be valid; with an address,
# the id comes from it, and an address that gives none is still refused.
redumiro_app_id("" id error)
redumiro_app_id_valid("${id}" valid)
if(NOT id STREQUAL "org.example.redumiro" OR NOT error STREQUAL "" OR NOT valid)
  message(SEND_ERROR "no address gave \"${id}\" (${error}), expected org.example.redumiro")
endif()
redumiro_app_id("https://www.acme-fotos.es" id error)
if(NOT id STREQUAL "es.acme_fotos.redumiro")
  message(SEND_ERROR "an address gave \"${id}\", expected es.acme_fotos.redumiro")
endif()
redumiro_app_id("https://192.168.0.1" id error)
if(NOT id STREQUAL "" OR error STREQUAL "")
  message(SEND_ERROR "an IP address gave \"${id}\" without a reason")
endif()

redumiro_web_base("https://redumiro.example.org//" base)
if(NOT base STREQUAL "https://redumiro.example.org")
  message(SEND_ERROR "web base kept its trailing slashes: ${base}")
endif()

# Ids given directly are held to the same rule.
foreach(id org.example.redumiro es.acme_fotos.redumiro org.example.Redumiro)
  redumiro_app_id_valid("${id}" valid)
  if(NOT valid)
    message(SEND_ERROR "\"${id}\" was refused")
  endif()
endforeach()
foreach(id redumiro org.example-fotos.redumiro org.9fotos.redumiro org..redumiro org.example.redumiro. "org.example.foto redumiro" "")
  redumiro_app_id_valid("${id}" valid)
  if(valid)
    message(SEND_ERROR "\"${id}\" was taken as an id")
  endif()
endforeach()
