# Run as a build step: CHANGELOG.md as the Debian changelog, compressed as Debian has it.
# cmake -DSOURCE=... -DOUTPUT=.../changelog.gz -DPACKAGE=... -DVERSION=... -DMAINTAINER=...
#       -DSCRIPT=debian_changelog.awk -P debian_changelog.cmake
set(plain ${OUTPUT}.text)
execute_process(
  COMMAND awk -v package=${PACKAGE} -v version=${VERSION} -v maintainer=${MAINTAINER}
          -f ${SCRIPT} ${SOURCE}
  OUTPUT_FILE ${plain}
  RESULT_VARIABLE converted)
if(NOT converted EQUAL 0)
  file(REMOVE ${plain})
  message(FATAL_ERROR "CHANGELOG.md cannot be made the package's changelog")
endif()
execute_process(COMMAND gzip -9 --no-name INPUT_FILE ${plain} OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE compressed)
file(REMOVE ${plain})
if(NOT compressed EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "cannot compress ${OUTPUT}")
endif()
