// QZDOWNLOADTASKPROVIDER: makes the concrete download tasks of the
// downloader, which owns the provider once Setup accepted it.
//
// A subclass returns a new task of a concrete QZDOWNLOADTASK subclass,
// built with the downloader's notification queue and a file cache and
// given a copy of the info (SetInfo); the downloader then owns the task.
// Null drops the info silently. Called on the downloader's stepping thread.
#pragma once

class QZDOWNLOADTASK;
class QZDOWNLOADTASKINFO;

class QZDOWNLOADTASKPROVIDER {
 public:
  QZDOWNLOADTASKPROVIDER();
  QZDOWNLOADTASKPROVIDER(const QZDOWNLOADTASKPROVIDER&) = delete;
  QZDOWNLOADTASKPROVIDER& operator=(const QZDOWNLOADTASKPROVIDER&) = delete;

  // Virtual slots, in this order. The base makes no task.
  virtual QZDOWNLOADTASK* CreateTask(const QZDOWNLOADTASKINFO* info);
  virtual ~QZDOWNLOADTASKPROVIDER();
};
