# orv_free_memory_mb(<out>): the memory free for the build now, in MB: what
# the system has available, or less when the build runs in a control group
# with a memory limit (a container, a CI job, a systemd scope), whose free part
# is its limit less what it holds that it cannot give back. The system's own
# figures count the whole machine's memory however the group is limited.
include_guard(GLOBAL)

# The tightest limit less use along the group's path and its parents, in MB
# (empty with no limit), for one hierarchy: `root` the hierarchy's folder,
# `path` the group's path in it, and the names of its limit, usage and
# statistics files.
function(orv_group_free_mb out root path limit_file usage_file reclaimable_stat)
  set(free "")
  while(TRUE)
    set(dir "${root}${path}")
    if(EXISTS "${dir}/${limit_file}" AND EXISTS "${dir}/${usage_file}")
      file(READ "${dir}/${limit_file}" limit)
      file(READ "${dir}/${usage_file}" usage)
      string(STRIP "${limit}" limit)
      string(STRIP "${usage}" usage)
      # "max" (version 2) or a number near 2^63 (version 1): no limit here.
      string(LENGTH "${limit}" digits)
      if(limit MATCHES "^[0-9]+$" AND digits LESS 16 AND usage MATCHES "^[0-9]+$")
        # The page cache of files no longer read goes back without a fight.
        set(reclaimable 0)
        if(EXISTS "${dir}/memory.stat")
          file(STRINGS "${dir}/memory.stat" stat REGEX "^${reclaimable_stat} [0-9]+$")
          if(stat)
            string(REGEX REPLACE "^[^ ]+ " "" reclaimable "${stat}")
          endif()
        endif()
        math(EXPR left "(${limit} - ${usage} + ${reclaimable}) / 1048576")
        if(left LESS 0)
          set(left 0)
        endif()
        if(free STREQUAL "" OR left LESS free)
          set(free ${left})
        endif()
      endif()
    endif()
    if(path STREQUAL "/" OR path STREQUAL "")
      break()
    endif()
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
  set(${out} "${free}" PARENT_SCOPE)
endfunction()

function(orv_free_memory_mb out)
  cmake_host_system_information(RESULT free QUERY AVAILABLE_PHYSICAL_MEMORY)
  if(EXISTS /proc/self/cgroup)
    file(STRINGS /proc/self/cgroup groups)
    foreach(line ${groups})
      set(group_free "")
      if(line MATCHES "^0::(.*)$")
        orv_group_free_mb(group_free /sys/fs/cgroup "${CMAKE_MATCH_1}" memory.max memory.current inactive_file)
      elseif(line MATCHES "^[0-9]+:([^:]*,)?memory(,[^:]*)?:(.*)$")
        orv_group_free_mb(group_free /sys/fs/cgroup/memory "${CMAKE_MATCH_3}" memory.limit_in_bytes
                             memory.usage_in_bytes total_inactive_file)
      endif()
      if(NOT group_free STREQUAL "" AND group_free LESS free)
        set(free ${group_free})
      endif()
    endforeach()
  endif()
  set(${out} ${free} PARENT_SCOPE)
endfunction()
