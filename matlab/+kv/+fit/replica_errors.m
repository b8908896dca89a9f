function errors = replica_errors(derive, groups)
%REPLICA_ERRORS  Jackknife errors of quantities derived from a fit's
%   replicas: derive(n) returns the struct of the quantities with group n
%   left out (n = 1 .. groups); each error is
%   sqrt((S-1)/S * sum((q_n - mean(q_n))^2)), in a struct of the same fields.
names = {};
for n = groups:-1:1
  v = derive(n);
  if isempty(names)
    names = fieldnames(v);
    stack = zeros(groups, numel(names));
  end
  for k = 1:numel(names)
    stack(n, k) = v.(names{k});
  end
end
deviation = stack - ones(groups, 1) * mean(stack, 1);
spread = sqrt((groups - 1) / groups * sum(deviation .^ 2, 1));
errors = struct();
for k = 1:numel(names)
  errors.(names{k}) = spread(k);
end
