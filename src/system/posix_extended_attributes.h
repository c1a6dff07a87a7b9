// A file's extended attributes carried to the file that replaces it.
//
// POSIX ACLs are kept as extended attributes (system.posix_acl_access), as
// are user.* attributes, labels (security.*) and others a file system has,
// so copying every attribute keeps them all, as `cp --preserve=xattr` does.
// A file system without extended attributes gives none to copy, and so
// does a system without the calls (linux_extended_attributes.cc has them;
// elsewhere posix_without_extended_attributes.cc stands in). A file
// renamed over another must carry exactly the old one's, so an attribute
// that the new file got by itself (an ACL inherited from its directory's
// default) and the old one lacked is removed.
#ifndef PLEXRANK_SYSTEM_POSIX_EXTENDED_ATTRIBUTES_H_
#define PLEXRANK_SYSTEM_POSIX_EXTENDED_ATTRIBUTES_H_

namespace plexrank {

// Gives the file open at `to` the extended attributes of the one open at
// `from`, asking the file system only for what differs. False when one
// cannot be read, set or removed (a security.* label the user may not set,
// a new file on a file system that holds none).
bool copy_extended_attributes(int from, int to);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_POSIX_EXTENDED_ATTRIBUTES_H_
