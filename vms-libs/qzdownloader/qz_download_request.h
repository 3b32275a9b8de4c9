// Commands of the downloader, queued from any thread as request objects and
// executed once each on the downloader's stepping thread, then deleted.
// Ids or types that match no task are ignored.
#pragma once
#include <stdint.h>

class QZDOWNLOADER;
class QZDOWNLOADTASKINFO;

class QZDOWNLOADBASEREQUEST {
 public:
  explicit QZDOWNLOADBASEREQUEST(QZDOWNLOADER* owner) : owner(owner) {}
  QZDOWNLOADBASEREQUEST(const QZDOWNLOADBASEREQUEST&) = delete;
  QZDOWNLOADBASEREQUEST& operator=(const QZDOWNLOADBASEREQUEST&) = delete;

  // Virtual slots, in this order.
  virtual ~QZDOWNLOADBASEREQUEST() {}
  virtual int32_t Execute() { return 0; }

  QZDOWNLOADER* owner;
};

// Owns infos (made with new[]). While it exists its infos count against
// the owner's task limit; the destructor gives them back.
class QZDOWNLOADSUBMITREQUEST : public QZDOWNLOADBASEREQUEST {
 public:
  QZDOWNLOADSUBMITREQUEST(QZDOWNLOADER* owner, QZDOWNLOADTASKINFO* infos, int32_t count);
  ~QZDOWNLOADSUBMITREQUEST() override;
  int32_t Execute() override;

  QZDOWNLOADTASKINFO* infos;
  int32_t count;
};

// Base of the requests that carry their own copy of task ids.
class QZDOWNLOADIDSREQUEST : public QZDOWNLOADBASEREQUEST {
 public:
  QZDOWNLOADIDSREQUEST(QZDOWNLOADER* owner, const int32_t* ids, int32_t count);
  ~QZDOWNLOADIDSREQUEST() override;
  // False when the copy of the ids could not be made.
  bool IsValid() const { return ids != nullptr; }

  int32_t* ids;
  int32_t count;
};

class QZDOWNLOADSTOPREQUEST : public QZDOWNLOADIDSREQUEST {
 public:
  using QZDOWNLOADIDSREQUEST::QZDOWNLOADIDSREQUEST;
  int32_t Execute() override;
};

class QZDOWNLOADRESTARTREQUEST : public QZDOWNLOADIDSREQUEST {
 public:
  using QZDOWNLOADIDSREQUEST::QZDOWNLOADIDSREQUEST;
  int32_t Execute() override;
};

class QZDOWNLOADREMOVEREQUEST : public QZDOWNLOADIDSREQUEST {
 public:
  using QZDOWNLOADIDSREQUEST::QZDOWNLOADIDSREQUEST;
  int32_t Execute() override;
};

class QZDOWNLOADSTOPALLREQUEST : public QZDOWNLOADBASEREQUEST {
 public:
  QZDOWNLOADSTOPALLREQUEST(QZDOWNLOADER* owner, int32_t type) : QZDOWNLOADBASEREQUEST(owner), type(type) {}
  int32_t Execute() override;
  int32_t type;
};

class QZDOWNLOADRESTARTALLREQUEST : public QZDOWNLOADBASEREQUEST {
 public:
  QZDOWNLOADRESTARTALLREQUEST(QZDOWNLOADER* owner, int32_t type) : QZDOWNLOADBASEREQUEST(owner), type(type) {}
  int32_t Execute() override;
  int32_t type;
};

class QZDOWNLOADREMOVEALLREQUEST : public QZDOWNLOADBASEREQUEST {
 public:
  QZDOWNLOADREMOVEALLREQUEST(QZDOWNLOADER* owner, int32_t type) : QZDOWNLOADBASEREQUEST(owner), type(type) {}
  int32_t Execute() override;
  int32_t type;
};
