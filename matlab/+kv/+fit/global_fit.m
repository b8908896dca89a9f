function g = global_fit(r, spec, opts)
%GLOBAL_FIT  korvane_fit of several curves at once: the columns opts.columns
%   of one result, or the same column of every result of the struct array
%   r, with the parameters opts.shared in common. The whole fit's values,
%   errors and Jacobian errors hold one entry per curve (shared ones
%   alike); g.curves(k) is curve k in the layout of a fit of one column.
if numel(r) > 1
  if numel(opts.columns) ~= 1
    error('korvane:fit:badValue', ...
      ['korvane_fit: several results are fitted in one column each: pass Column as one index or label ' ...
       '(the same column of every result), not %d columns'], numel(opts.columns));
  end
  for k = 2:numel(r)
    if numel(r(k).tau) ~= numel(r(1).tau) || size(r(k).G, 2) < opts.columns
      error('korvane:fit:notResult', ...
        ['korvane_fit: result %d has %d lags and %d columns, result 1 %d lags: fit together results of ' ...
         'one mode'], k, numel(r(k).tau), size(r(k).G, 2), numel(r(1).tau));
    end
  end
  results = r(:)';
  columns = opts.columns * ones(1, numel(r));
else
  results = repmat(r, 1, numel(opts.columns));
  columns = opts.columns;
end
[curves, replicas] = kv.fit.curves(results, columns, spec, opts, opts.shared);
values = struct();
errors = struct();
errorsJacobian = struct();
names = fieldnames(curves(1).values);
for j = 1:numel(names)
  values.(names{j}) = per_curve(curves, 'values', names{j});
  errors.(names{j}) = per_curve(curves, 'errors', names{j});
  errorsJacobian.(names{j}) = per_curve(curves, 'errorsJacobian', names{j});
end
replicaValues = struct();
if ~isempty(replicas)
  for j = 1:numel(spec.names)
    replicaValues.(spec.names{j}) = replicas(:, :, j);
  end
end
chi2 = 0;
dof = 0;
for k = 1:numel(curves)
  chi2 = chi2 + curves(k).chi2red * curves(k).dof;
  dof = dof + curves(k).dof;
end
shared = spec.names(ismember(spec.names, opts.shared));
g = struct('model', spec.name, 'global', true, 'columns', {{curves.column}}, 'shared', {shared}, ...
  'parameters', {spec.names}, 'free', {curves(1).free}, 'values', values, 'errors', errors, ...
  'errorsJacobian', errorsJacobian, 'errorMethod', curves(1).errorMethod, 'chi2red', chi2 / dof, ...
  'dof', dof, 'curves', curves, 'replicas', replicaValues, 'background', opts.background, ...
  'converged', curves(1).converged, 'iterations', curves(1).iterations);

function v = per_curve(curves, field, name)
v = zeros(1, numel(curves));
for k = 1:numel(curves)
  v(k) = curves(k).(field).(name);
end
