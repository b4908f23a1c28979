# cmake -DSITE=DIR -DFILES=a,b,... -DTEMPLATE=sw.js.in -DVERSION=X.Y.Z -P service-worker.cmake
#
# Writes DIR/sw.js with the list of the site's files to keep and a cache
# name of the project's version and a hash of those files' contents: any
# change to any of them, a rebuilt wasm included, gives a new name, so
# browsers fetch the new files rather than keep serving the old.
string(REPLACE "," ";" files "${FILES}")
set(hashes "")
set(quoted "")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
  list(APPEND quoted "'${file}'")
endforeach()
string(SHA256 digest "${hashes}")
string(SUBSTRING "${digest}" 0 16 digest)
set(TIDEWELL_CACHE "tidewell-${VERSION}-${digest}")
list(JOIN quoted ", " TIDEWELL_FILES)
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
