// The local model runtime: its models, its readiness, a model's availability and its set-up.
// Each command is one request whose answer is printed whole; `local bootstrap` starts the set-up
// and returns, following it is `local bootstrap-status`'s job.
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::thinking {
namespace {

// The shared body of the commands that name a model, parsed against the command's table: the
// query "model" when one was given (an empty value too), nothing otherwise.
template <class Words>
CommandOutput local_model_request(const CommandInvocation& invocation) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return args.error();
  return reply_output(kit::zudevo_request(invocation.transport, kit::route<typename Words::route>(),
                                          kit::optional_query({{"model", args->value(Words::model)}})));
}

}  // namespace

CommandOutput local_models(const CommandInvocation& invocation) {
  return reply_output(kit::zudevo_request(invocation.transport, kit::route<routes::local_models>()));
}

CommandOutput local_readiness(const CommandInvocation& invocation) {
  return reply_output(kit::zudevo_request(invocation.transport, kit::route<routes::local_readiness>()));
}

// Another name for the same command.
CommandOutput local_status(const CommandInvocation& invocation) { return local_readiness(invocation); }

CommandOutput local_availability(const CommandInvocation& invocation) {
  return local_model_request<parameters::local_availability>(invocation);
}

CommandOutput local_bootstrap(const CommandInvocation& invocation) {
  return local_model_request<parameters::local_bootstrap>(invocation);
}

CommandOutput local_bootstrap_status(const CommandInvocation& invocation) {
  return local_model_request<parameters::local_bootstrap_status>(invocation);
}

}  // namespace tarnwick_core_tarn_client::handlers::thinking
