// One visitor for std::visit made of several lambdas, each taking the alternatives it names.
#pragma once

namespace tarnwick_core_support {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Spelled out for compilers without class template argument deduction for aggregates.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace tarnwick_core_support
