// Elements made into a bin and linked in order: the filters' chains and the output stages that several
// filters put into their bins alike.
#pragma once

#include <gst/gst.h>

#include <vector>

namespace platform::gst {

// Whether this machine has the element factory.
bool Installed(const char* factory);
// An element made from `factory` and put into `bin`, in the bin's state; nullptr when the factory is not
// installed.
GstElement* AddTo(GstElement* bin, const char* factory, const char* name = nullptr);
// Puts an element made otherwise into `bin`, which takes it over; returns it.
GstElement* AdoptInto(GstElement* bin, GstElement* element);
// Appends the factories `more` to the list `factories`.
void AppendFactories(std::vector<const char*>& factories, const std::vector<const char*>& more);
// Makes one element of each factory and drops it again: its plugin is loaded and its class set up, so that
// the next element of that factory is made at once. Factories not installed here are passed over.
void MakeOnce(const std::vector<const char*>& factories);
// Takes an element out of `bin` again.
void RemoveFrom(GstElement* bin, GstElement* element);
// Elements of one chain, linked in order; empty when one is missing or a link fails (nothing stays).
std::vector<GstElement*> AddChainTo(GstElement* bin, const std::vector<const char*>& factories);
// Links the end of `head` to the start of `tail` and appends `tail` to it; when either is empty or the link
// fails, both are taken out of `bin` and `head` is left empty.
bool Extend(GstElement* bin, std::vector<GstElement*>& head, const std::vector<GstElement*>& tail);

}  // namespace platform::gst
