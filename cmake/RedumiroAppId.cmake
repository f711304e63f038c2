# The reverse-DNS application id: made from the maker's web address when the build names one,
# a fixed id otherwise. Pure string work, so the packaging and its tests (cmake -P) share the
# one rule.

# The id while there is no web address. A desktop id should start with a domain its author
# controls, and we have none: example.org is reserved for everyone's use (RFC 2606), so the id
# claims no one's domain, yet it is a reverse-DNS name that desktop-file-validate and
# "appstreamcli validate --pedantic" accept without a remark (an invented top-level domain such
# as .invalid draws "cid-maybe-not-rdns"). A maker with a domain gets an id under it by naming
# the web address, or sets REDUMIRO_APP_ID.
set(REDUMIRO_DEFAULT_APP_ID "org.example.redumiro")

# redumiro_web_base(<address> <out>): the address without trailing "/", ready for "/path" to follow.
function(redumiro_web_base address out)
  string(REGEX REPLACE "/+$" "" base "${address}")
  set(${out} "${base}" PARENT_SCOPE)
endfunction()

# redumiro_web_host(<address> <out>): the host of the address, in lower case, without scheme,
# user, port or path ("https://ana@Fotos.Example.org:8080/x" -> "fotos.example.org").
function(redumiro_web_host address out)
  string(REGEX REPLACE "^[A-Za-z][A-Za-z0-9+.-]*://" "" host "${address}")
  string(REGEX REPLACE "[/?#].*$" "" host "${host}")
  string(REGEX REPLACE "^.*@" "" host "${host}")
  string(REGEX REPLACE ":[0-9]*$" "" host "${host}")
  string(REGEX REPLACE "\\.$" "" host "${host}")
  string(TOLOWER "${host}" host)
  set(${out} "${host}" PARENT_SCOPE)
endfunction()

# redumiro_app_id_valid(<id> <out>): whether <id> is a reverse-DNS id a desktop entry may carry:
# at least two dot-separated elements of ASCII letters, digits and "_", none starting with a
# digit (D-Bus names also allow "-", but AppStream and the desktop entry rules advise against it).
function(redumiro_app_id_valid id out)
  if(id MATCHES "^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# redumiro_app_id_from_address(<address> <out-id> <out-error>)
# "https://redumiro.example.org/x" -> "org.example.redumiro"; "http://www.acme-fotos.es:8080"
# -> "es.acme_fotos.redumiro". The host (scheme, user, port and path dropped, lower case, a
# leading "www." dropped) is reversed and "redumiro" appended unless it is already the last
# element. Hyphens become underscores, since D-Bus names (which desktop ids follow) do not allow
# them. When no valid id comes out (no host, an IP address, an element starting with a digit)
# <out-id> is empty and <out-error> says why.
function(redumiro_app_id_from_address address out_id out_error)
  redumiro_web_host("${address}" host)
  string(REGEX REPLACE "^www\\." "" host "${host}")
  string(REPLACE "-" "_" host "${host}")

  set(id "")
  set(error "")
  if(host STREQUAL "")
    set(error "the web address \"${address}\" names no host")
  elseif(NOT host MATCHES "^[a-z0-9_]+(\\.[a-z0-9_]+)*$")
    set(error "the host \"${host}\" of the web address \"${address}\" is not a plain domain name")
  else()
    string(REPLACE "." ";" parts "${host}")
    list(REVERSE parts)
    list(GET parts -1 last)
    if(NOT last STREQUAL "redumiro")
      list(APPEND parts redumiro)
    endif()
    list(JOIN parts "." id)
    redumiro_app_id_valid("${id}" valid)
    if(NOT valid)
      set(error "the web address \"${address}\" gives \"${id}\", which is not a reverse-DNS id")
      set(id "")
    endif()
  endif()
  set(${out_id} "${id}" PARENT_SCOPE)
  set(${out_error} "${error}" PARENT_SCOPE)
endfunction()

# redumiro_app_id(<address> <out-id> <out-error>): the id for a build. No address (empty):
# REDUMIRO_DEFAULT_APP_ID; otherwise as redumiro_app_id_from_address, errors included.
function(redumiro_app_id address out_id out_error)
  if(address STREQUAL "")
    set(${out_id} "${REDUMIRO_DEFAULT_APP_ID}" PARENT_SCOPE)
    set(${out_error} "" PARENT_SCOPE)
  else()
    redumiro_app_id_from_address("${address}" id error)
    set(${out_id} "${id}" PARENT_SCOPE)
    set(${out_error} "${error}" PARENT_SCOPE)
  endif()
endfunction()
