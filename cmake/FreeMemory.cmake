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

# Where a hierarchy is mounted, from the first line of /proc/self/mountinfo
# whose file system is `type` (and, for version 1, whose options name
# `option`): `<out>_point` the mount point, else `fallback`, and `<out>_root`
# the group the mount shows at that point ("/", or in a container the
# container's own group, which /proc/self/cgroup then names in full). A
# machine that mounts both versions keeps version 2 at /sys/fs/cgroup/unified,
# one with version 2 alone at /sys/fs/cgroup.
function(orv_cgroup_mount out type option fallback)
  set(point "${fallback}")
  set(root "/")
  if(EXISTS "${ORV_SYS_ROOT}/proc/self/mountinfo")
    file(STRINGS "${ORV_SYS_ROOT}/proc/self/mountinfo" mounts REGEX " - ${type} ")
    foreach(line ${mounts})
      if(line MATCHES "^[^ ]+ [^ ]+ [^ ]+ ([^ ]+) ([^ ]+) .* - ${type} [^ ]+ (.*)$")
        # Taken before the options' test, which sets the matches anew.
        set(line_root "${CMAKE_MATCH_1}")
        set(line_point "${CMAKE_MATCH_2}")
        if(option STREQUAL "" OR ",${CMAKE_MATCH_3}," MATCHES ",${option},")
          set(root "${line_root}")
          set(point "${line_point}")
          break()
        endif()
      endif()
    endforeach()
  endif()
  set(${out}_point "${ORV_SYS_ROOT}${point}" PARENT_SCOPE)
  set(${out}_root "${root}" PARENT_SCOPE)
endfunction()

# A group's path as /proc/self/cgroup names it, below its hierarchy's mount.
function(orv_cgroup_below out path root)
  if(NOT root STREQUAL "/")
    string(LENGTH "${root}" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL root)
      string(SUBSTRING "${path}" ${n} -1 path)
    endif()
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The memory free in the tightest control group this process is in, in MB,
# empty when no group limits it. `ORV_SYS_ROOT` (empty: the machine's own)
# is a folder that stands for / when the test reads a made-up machine.
function(orv_cgroup_free_mb out)
  set(free "")
  orv_cgroup_mount(v2 cgroup2 "" /sys/fs/cgroup)
  orv_cgroup_mount(v1 cgroup memory /sys/fs/cgroup/memory)
  if(EXISTS "${ORV_SYS_ROOT}/proc/self/cgroup")
    file(STRINGS "${ORV_SYS_ROOT}/proc/self/cgroup" groups)
    foreach(line ${groups})
      set(group_free "")
      if(line MATCHES "^0::(.*)$")
        orv_cgroup_below(path "${CMAKE_MATCH_1}" "${v2_root}")
        orv_group_free_mb(group_free "${v2_point}" "${path}" memory.max memory.current inactive_file)
      elseif(line MATCHES "^[0-9]+:([^:]*,)?memory(,[^:]*)?:(.*)$")
        orv_cgroup_below(path "${CMAKE_MATCH_3}" "${v1_root}")
        orv_group_free_mb(group_free "${v1_point}" "${path}" memory.limit_in_bytes
                             memory.usage_in_bytes total_inactive_file)
      endif()
      if(NOT group_free STREQUAL "" AND (free STREQUAL "" OR group_free LESS free))
        set(free ${group_free})
      endif()
    endforeach()
  endif()
  set(${out} "${free}" PARENT_SCOPE)
endfunction()

function(orv_free_memory_mb out)
  cmake_host_system_information(RESULT free QUERY AVAILABLE_PHYSICAL_MEMORY)
  orv_cgroup_free_mb(group_free)
  if(NOT group_free STREQUAL "" AND group_free LESS free)
    set(free ${group_free})
  endif()
  set(${out} ${free} PARENT_SCOPE)
endfunction()
