// Mounts a FUSE file system as root and hands the mounted /dev/fuse descriptor to its server,
// which then runs as another user: the server makes every file as that user, as an ordinary
// user's own FUSE file system does, and allow_other needs no user_allow_other in fuse.conf.
//
//   serve_as_user <uid> <gid> <mount point> <server> [<server argument>...]
//
// The server is started as `server <arguments>... /dev/fd/N`, N the mounted descriptor, which
// libfuse takes as a file system mounted already. Exit status 1 when the mount or the change of
// user fails, 2 on a usage error; otherwise the server's own.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s <uid> <gid> <mount point> <server> [<server argument>...]\n",
            argv[0]);
    return 2;
  }
  const unsigned long uid = strtoul(argv[1], NULL, 10);
  const unsigned long gid = strtoul(argv[2], NULL, 10);
  const char* mountPoint = argv[3];
  int fuse = open("/dev/fuse", O_RDWR);  // inherited by the server: no O_CLOEXEC
  if (fuse < 0) {
    perror("opening /dev/fuse");
    return 1;
  }
  char options[256];
  snprintf(options, sizeof options,
           "fd=%d,rootmode=%o,user_id=%lu,group_id=%lu,allow_other,default_permissions", fuse,
           S_IFDIR, uid, gid);
  if (mount("passthrough", mountPoint, "fuse.passthrough", MS_NOSUID | MS_NODEV, options) != 0) {
    fprintf(stderr, "mounting on %s: %s\n", mountPoint, strerror(errno));
    return 1;
  }
  if (setgroups(0, NULL) != 0 || setgid((gid_t)gid) != 0 || setuid((uid_t)uid) != 0) {
    fprintf(stderr, "becoming %lu:%lu: %s\n", uid, gid, strerror(errno));
    umount2(mountPoint, MNT_DETACH);
    return 1;
  }
  char device[32];
  snprintf(device, sizeof device, "/dev/fd/%d", fuse);
  char** arguments = calloc((size_t)argc - 1, sizeof *arguments);
  if (arguments == NULL) return 1;
  for (int i = 4; i < argc; ++i) arguments[i - 4] = argv[i];
  arguments[argc - 4] = device;
  execv(argv[4], arguments);
  fprintf(stderr, "starting %s: %s\n", argv[4], strerror(errno));
  return 1;
}
