# Fills OUT/decode with program images and OUT/encode with listings, from the examples and
# the folder LISTINGS (when it exists); images are made from the listings by VOSK itself.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/decode" "${OUT}/encode" "${OUT}/made")

file(GLOB listings "${EXAMPLES}/*.bas")
if(IS_DIRECTORY "${LISTINGS}")
  file(GLOB more "${LISTINGS}/*.bas")
  list(APPEND listings ${more})
endif()
file(GLOB images "${EXAMPLES}/*.bin")

file(COPY ${listings} DESTINATION "${OUT}/encode")
file(COPY ${images} DESTINATION "${OUT}/decode")

foreach(listing IN LISTS listings)
  get_filename_component(name "${listing}" NAME_WE)
  set(image "${OUT}/made/${name}.bin")
  # A listing that the encoder refuses leaves an empty image, which is a seed too.
  execute_process(COMMAND "${VOSK}" b "${listing}" "${image}" OUTPUT_QUIET)
  if(EXISTS "${image}")
    file(COPY "${image}" DESTINATION "${OUT}/decode")
  endif()
endforeach()

# Each example image also behind a 512-byte ssc header, so that the size rule is seeded.
foreach(image IN LISTS images)
  get_filename_component(name "${image}" NAME_WE)
  execute_process(COMMAND sh -c "head -c 512 /dev/zero && cat \"$0\"" "${image}"
                  OUTPUT_FILE "${OUT}/decode/${name}.ssc.bin")
endforeach()
file(REMOVE_RECURSE "${OUT}/made")
